#include "views/perform/PerformWindow.h"

#include "core/model/DataModel.h"
#include "platform/AppText.h"
#include "platform/queues/Queues.h"
#include "shell/text/StringUtilities.h"
#include "views/perform/ReviewPrompter.h"
#include "views/perform/SpinningWheel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <limits>

namespace varnelle {

namespace {

// The sheet's own texts come from the default table, the summary's from the table "App".
QString app(const char *text)
{
    return QCoreApplication::translate("App", text);
}

// A bar holds int values; a count beyond that is shown at the bar's end.
int barValue(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

QPixmap PerformViewController::picture()
{
    const QIcon windowIcon = QApplication::windowIcon();
    if (!windowIcon.isNull())
        return windowIcon.pixmap(pictureSize, pictureSize);
    // The style's file-contents picture. Made as an icon, each of its files is first shown to every
    // image-format plugin (which loads them all, and the JPEG library with them), a cost that a droplet
    // run, which shows nothing but this sheet, pays for this picture alone. Where nothing but the Fusion
    // style's own files can give it (no icon theme, one device pixel to the pixel), its largest file is read
    // with the built-in PNG reader; anywhere else, and should that file be missing, the style gives it.
    if (QIcon::themeName().isEmpty() && qApp->devicePixelRatio() == 1.0
        && QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/filecontents-128.png"), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.size() == QSize(pictureSize, pictureSize))
            return QPixmap::fromImage(image);
    }
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(pictureSize, pictureSize);
}

void PerformViewController::build()
{
    auto *wall = new QWidget;
    wall->setObjectName(QStringLiteral("mainWall"));
    wall->setFixedSize(width, height);
    m_mainWall = wall;
    setView(wall);

    m_imageView = new QLabel;
    m_imageView->setPixmap(picture());
    m_imageView->setFixedSize(pictureSize, pictureSize);
    m_imageView->setAlignment(Qt::AlignCenter);

    m_spinningWheel = new SpinningWheel;
    // The header keeps its place when the wheel goes at the end of a run.
    QSizePolicy wheelRoom = m_spinningWheel->sizePolicy();
    wheelRoom.setRetainSizeWhenHidden(true);
    m_spinningWheel->setSizePolicy(wheelRoom);
    m_header = new QLabel(localized("Processing\u2026"));
    m_header->setObjectName(QStringLiteral("header"));
    // Paths and a droplet's texts are shown as written, even where they look like markup.
    m_header->setTextFormat(Qt::PlainText);
    QFont headerFont = m_header->font();
    headerFont.setWeight(QFont::Medium);
    m_header->setFont(headerFont);
    // Its texts change as the run goes: of a fixed size, it never asks for a new layout.
    m_header->setFixedSize(statusTextWidth - m_spinningWheel->sizeHint().width() - headerSpacing,
                           m_header->fontMetrics().height());

    m_linearProgressIndicator = new QProgressBar;
    m_linearProgressIndicator->setRange(0, 0); // indeterminate until configured
    m_linearProgressIndicator->setTextVisible(false);

    m_label = new QLabel;
    m_label->setObjectName(QStringLiteral("statusText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A widget of fixed size asks for no new layout when its text changes.
    m_label->setFixedSize(statusTextWidth, m_label->fontMetrics().height());
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette secondary = m_label->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_label->setPalette(secondary);

    m_okButton = new QPushButton(localized("OK"));
    m_okButton->setMinimumWidth(76);
    m_okButton->setDefault(true);
    m_okButton->setAutoDefault(true);
    m_okButton->hide();
    QSizePolicy keepRoom = m_okButton->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_okButton->setSizePolicy(keepRoom);
    connect(m_okButton, &QPushButton::clicked, this, [this] { okPressed(); });

    auto *grid = new QGridLayout(wall);
    m_grid = grid;
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->setHorizontalSpacing(columnSpacing);
    grid->setVerticalSpacing(8);
    grid->addWidget(m_imageView, 0, 0, 4, 1, Qt::AlignTop | Qt::AlignLeft);
    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(headerSpacing);
    headerRow->addWidget(m_spinningWheel, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_header, 1, Qt::AlignVCenter);
    grid->addLayout(headerRow, 0, 1);
    grid->addWidget(m_linearProgressIndicator, 1, 1);
    grid->addWidget(m_label, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_okButton, 3, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
}

void PerformViewController::viewWillAppear()
{
    m_spinningWheel->startAnimation();
}

void PerformViewController::viewWillDisappear()
{
    m_spinningWheel->stopAnimation();
}

void PerformViewController::configure(qint64 totalNumberOfItems)
{
    m_totalNumberOfItems = totalNumberOfItems;
    m_linearProgressIndicator->setRange(0, barValue(totalNumberOfItems));
    m_linearProgressIndicator->setValue(0);
}

void PerformViewController::setStatusLine(const QString &text)
{
    if (!m_statusIsOneLine) {
        m_statusIsOneLine = true;
        m_label->setWordWrap(false);
        m_label->setFixedSize(statusTextWidth, m_label->fontMetrics().height());
        m_grid->setAlignment(m_label, Qt::AlignLeft | Qt::AlignTop);
    }
    const QString line = m_label->fontMetrics().elidedText(text, Qt::ElideMiddle, statusTextWidth);
    if (line == m_label->text())
        return;
    m_label->setText(line);
    ++m_statusTextChanges;
}

void PerformViewController::setCurrentlyProcessing(const QString &path, qint64 count)
{
    setStatusLine(localized("Processing %@.").replace(QLatin1String("%@"), path));
    m_linearProgressIndicator->setValue(barValue(count));
    if (!DataModel::shared().dropletMode.value())
        m_header->setText(withNumbers(localized("Processing item %d out of %d."), {count, m_totalNumberOfItems}));
}

void PerformViewController::setPhaseFromDroplet(const QString &text)
{
    m_header->setText(text);
}

void PerformViewController::setProgressMessageFromDroplet(const QString &text, qint64 count)
{
    setStatusLine(text);
    m_linearProgressIndicator->setValue(barValue(count));
}

void PerformViewController::setFinishedState()
{
    m_linearProgressIndicator->setValue(m_linearProgressIndicator->maximum());
    m_header->setText(localized("Finished."));
    setStatusLine(QString());
}

void PerformViewController::setStoppedState()
{
    m_header->setText(localized("Cancelled."));
    setStatusLine(QString());
}

QString PerformViewController::summaryText(qint64 succeeded, qint64 ignored, qint64 skipped, qint64 failed, qint64 total,
                                           const std::optional<QString> &actionSummary)
{
    QString first;
    if (total == 1 && succeeded == 0)
        first = app("The single item could not be processed successfully.");
    else if (total == 1 && succeeded == 1)
        first = app("The single item was successfully processed.");
    else if (succeeded == 0)
        first = withNumbers(app("None of the %d items were successfully processed."), {total});
    else if (succeeded == 1)
        first = withNumbers(app("One of the %d items was successfully processed."), {total});
    else
        first = withNumbers(app("%d out of %d items were successfully processed."), {succeeded, total});

    QString ignoredText;
    if (ignored == 1)
        ignoredText = app("1 item was ignored because the current action does not apply to it.");
    else if (ignored > 1)
        ignoredText = withNumbers(app("%d items were ignored because the current action does not apply to them."), {ignored});
    QString failedText;
    if (failed == 1)
        failedText = app("1 item could not be processed because of an error.");
    else if (failed > 1)
        failedText = withNumbers(app("%d items could not be processed because of errors."), {failed});
    QString skippedText;
    if (skipped == 1)
        skippedText = app("You decided to skip 1 item.");
    else if (skipped > 1)
        skippedText = withNumbers(app("You decided to skip %d items."), {skipped});

    QString text;
    for (const QString &part : {first, actionSummary.value_or(QString()), ignoredText, failedText, skippedText})
        if (!part.isEmpty())
            text += part + QStringLiteral("\n\n");
    return text;
}

QString PerformViewController::summaryHeader(qint64 skipped, qint64 failed, bool userCancelled)
{
    if (userCancelled)
        return app("Processing was cancelled.");
    if (failed > 0)
        return app("Processing finished with errors.");
    if (skipped > 0)
        return app("Processing finished; some items were skipped.");
    return app("Successfully processed.");
}

void PerformViewController::displaySummary(qint64 succeeded, qint64 ignored, qint64 skipped, qint64 failed,
                                           qint64 total, bool userCancelled, const std::optional<QString> &actionSummary)
{
    const QString header = summaryHeader(skipped, failed, userCancelled);
    const QString text = summaryText(succeeded, ignored, skipped, failed, total, actionSummary);
    QPointer<PerformViewController> self(this);
    runOnMainThreadAsync([self, header, text] {
        if (self)
            self->displaySummary(header, text);
    });
}

void PerformViewController::displaySummary(const QString &header, const QString &label)
{
    m_header->setText(header);
    // The summary takes the rest of the wall, wrapped.
    m_statusIsOneLine = false;
    m_label->setMinimumSize(0, 0);
    m_label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_label->setWordWrap(true);
    m_grid->setAlignment(m_label, Qt::Alignment());
    m_label->setText(label);
    ++m_statusTextChanges;
    m_okButton->show();
    m_okButton->setFocus();
    m_autoDismissWhenFinished = false;
    m_spinningWheel->stopAnimation();
    m_spinningWheel->hide();
}

void PerformViewController::okPressed()
{
    if (auto *dialog = qobject_cast<QDialog *>(m_mainWall ? m_mainWall->window() : nullptr))
        dialog->done(QDialog::Accepted);
    ReviewPrompter::shared().performSheetDidClose();
}

PerformWindow::PerformWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(localized("Perform Changes"));
    setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    m_performViewController = NiblessViewController::make<PerformViewController>();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_performViewController->view());
    setFixedSize(PerformViewController::width, PerformViewController::height);
}

PerformWindow::~PerformWindow() = default;

PerformWindow *PerformWindow::makeWindow(QWidget *parent)
{
    return new PerformWindow(parent);
}

void PerformWindow::reject()
{
    // The sheet ends with the run or with its OK button, never with Escape.
}

void PerformWindow::closeEvent(QCloseEvent *event)
{
    // Once the run has ended, closing is OK. During the run there is nothing to answer (a run is stopped at
    // its questions): the sheet stays and shows the run to its end, as it would with no close button.
    QPushButton *ok = m_performViewController->okButton();
    if (ok && ok->isVisible() && ok->isEnabled())
        ok->click();
    event->setAccepted(!isVisible());
}

void PerformWindow::showEvent(QShowEvent *event)
{
    m_performViewController->viewWillAppear();
    QDialog::showEvent(event);
}

void PerformWindow::hideEvent(QHideEvent *event)
{
    m_performViewController->viewWillDisappear();
    QDialog::hideEvent(event);
}

} // namespace varnelle
