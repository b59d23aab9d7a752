/*
 * Shows the global settings as checkboxes: a row of process boxes with a disclosure button, above
 * a panel of further options. A box made by addBox() is tied to its setting by key in both
 * directions: a toggle writes through store(), and a change in the settings comes back through
 * refresh(), which sets all the boxes again. While refresh() runs, m_refreshing keeps those
 * updates from being written back. The before-1972 box works the same way but on a variable of its
 * own.
 */
#include "views/main/GlobalSettingsView.h"

#include "bricks/variables/UserDefaultsVariable.h"
#include "core/actions/VRNAGlobalPreferencesPseudoAction.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnelle {

namespace {
using GlobalKeys = VRNAGlobalPreferencesPseudoAction;

// The context has to match the one in the QT_TRANSLATE_NOOP entries below, or their translations
// are not found.
QString settingsText(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}
} // namespace

GlobalSettingsView::GlobalSettingsView(std::shared_ptr<VRNAGlobalPreferencesPseudoAction> settings,
                                       UserDefaultsVariable<qint64> &before1972Mode, QWidget *parent)
    : ProcessBoxView(parent), m_settings(std::move(settings)), m_before1972Mode(before1972Mode)
{
    setObjectName(QStringLiteral("globalSettingsView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);

    auto *processRow = new QHBoxLayout;
    processRow->setSpacing(16);
    processRow->addWidget(addBox(GlobalKeys::processFilesKey, settingsText("Process Files"),
                                 settingsText("List the files you add, and the files inside the folders you add.")));
    processRow->addWidget(addBox(GlobalKeys::processFoldersKey, settingsText("Process Folders"),
                                 settingsText("List the folders you add, and the folders inside them.")));
    processRow->addWidget(addBox(GlobalKeys::processSubfoldersKey, settingsText("Process Subfolders"),
                                 settingsText("Also list what lies inside the subfolders of the folders you add.")));
    processRow->addStretch(1);
    m_disclosure = new QToolButton;
    // Named after its key like the boxes, but not part of m_boxes, so refresh() handles it
    // separately.
    m_disclosure->setObjectName(QString::fromLatin1(GlobalKeys::discloseAdvancedOptionsKey));
    m_disclosure->setText(settingsText("Options"));
    m_disclosure->setCheckable(true);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setToolTip(settingsText("Show or hide the settings of a run and of the window."));
    processRow->addWidget(m_disclosure);
    // The row's widgets had no parent so far; adding the row to the view's layout makes them
    // children of this view.
    column->addLayout(processRow);

    m_options = new GearBackgroundView;
    m_options->setObjectName(QStringLiteral("globalOptionsPanel"));
    auto *grid = new QGridLayout(m_options);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    // The options, two rows of four (the before-1972 box is the last).
    const struct {
        // Serves as settings key and as the box's object name.
        const char *key;
        // Title and tool tip are source texts, only marked for translation here and translated
        // when the box is made.
        const char *title;
        const char *toolTip;
    } options[] = {
        {GlobalKeys::showSummaryKey, QT_TRANSLATE_NOOP("MainWindow", "Show summary"),
         QT_TRANSLATE_NOOP("MainWindow", "Show what was done when a run ends, until you press OK.")},
        {GlobalKeys::quitAfterProcessingKey, QT_TRANSLATE_NOOP("MainWindow", "Quit after processing"),
         QT_TRANSLATE_NOOP("MainWindow", "Quit when a run has ended.")},
        {GlobalKeys::emptyFileListAfterProcessingKey, QT_TRANSLATE_NOOP("MainWindow", "Empty list after processing"),
         QT_TRANSLATE_NOOP("MainWindow", "Remove every item from the list when a run has ended.")},
        {GlobalKeys::showPathKey, QT_TRANSLATE_NOOP("MainWindow", "Show path"),
         QT_TRANSLATE_NOOP("MainWindow", "Show the folder of each item in the preview.")},
        {GlobalKeys::quickLookThumbnailKey, QT_TRANSLATE_NOOP("MainWindow", "Picture preview"),
         QT_TRANSLATE_NOOP("MainWindow", "Show a picture of the selected item in the info pane.")},
        {GlobalKeys::forceFinderUpdateKey, QT_TRANSLATE_NOOP("MainWindow", "Force file manager update"),
         QT_TRANSLATE_NOOP("MainWindow", "Tell the file manager about every changed item.")},
    };
    int index = 0;
    for (const auto &option : options) {
        // Four to a row: index 3 goes to row 0, column 3, and index 4 to row 1, column 0.
        grid->addWidget(addBox(option.key, settingsText(option.title), settingsText(option.toolTip)), index / 4, index % 4);
        ++index;
    }
    m_before1972 = new QCheckBox(settingsText("Warn about dates before 1972"));
    m_before1972->setObjectName(QStringLiteral("ninteenSeventyTwoMode"));
    m_before1972->setToolTip(
        settingsText("Treat a date before 1 January 1972 as a problem: many file systems cannot keep such dates."));
    // Takes columns 2 and 3 of row 1. The six options end at row 1, column 1, so another entry in
    // the table would land on this box.
    grid->addWidget(m_before1972, 1, 2, 1, 2);
    // The empty fifth column takes up the spare width and keeps the boxes together on the left.
    grid->setColumnStretch(4, 1);
    column->addWidget(m_options);

    connect(m_disclosure, &QToolButton::toggled, this, [this](bool on) { store(QString::fromLatin1(GlobalKeys::discloseAdvancedOptionsKey), on); });
    connect(m_before1972, &QCheckBox::toggled, this, [this](bool on) {
        // Only 1 counts as on. A toggle that agrees with the variable writes nothing, so its
        // listeners are not called for no change.
        if (!m_refreshing && (m_before1972Mode.value() == 1) != on)
            m_before1972Mode.setValue(on ? 1 : 0);
    });

    // Settings may be written on another thread; the boxes follow on the main thread.
    QPointer<GlobalSettingsView> self(this);
    // invokeMethod() runs refresh() at once when the change comes from the view's own thread and
    // queues it otherwise.
    m_observations = m_settings->registerObserverForAllValues([self](KeyValueObservable *, const QString &) {
        if (self)
            QMetaObject::invokeMethod(self.data(), [self] {
                if (self)
                    self->refresh();
            });
    });
    // The variable belongs to someone else and may outlive this view, so the listener holds a
    // QPointer and does nothing once the view is gone.
    m_before1972Mode.addColdListener([self](const qint64 &) {
        if (self)
            QMetaObject::invokeMethod(self.data(), [self] {
                if (self)
                    self->refresh();
            });
    });
    // Gives the boxes their first state, as none was set while building them.
    refresh();
}

GlobalSettingsView::~GlobalSettingsView() = default;

// One string is the object name, the key in m_boxes and the settings key, so a box made here needs
// no further code to be loaded and saved. The caller puts it into a layout, which gives it a
// parent.
QCheckBox *GlobalSettingsView::addBox(const char *key, const QString &title, const QString &toolTip)
{
    auto *box = new QCheckBox(title);
    const QString name = QString::fromLatin1(key);
    box->setObjectName(name);
    box->setToolTip(toolTip);
    m_boxes.insert(name, box);
    connect(box, &QCheckBox::toggled, this, [this, name](bool on) { store(name, on); });
    return box;
}

void GlobalSettingsView::store(const QString &key, bool on)
{
    // setChecked() in refresh() emits toggled() as a click does; without this test, loading the
    // settings would write them again.
    if (m_refreshing)
        return;
    const QVariant current = m_settings->parameterValueForKey(key);
    // A setting with no value yet is not valid and is therefore written even when the box is off.
    if (current.isValid() && current.toBool() == on)
        return;
    // The stored type stays what the settings hold: a Boolean for the picture preview, numbers elsewhere.
    const bool boolean = current.typeId() == QMetaType::Bool || m_settings->defaultParameters().value(key).typeId() == QMetaType::Bool;
    // When nothing is stored yet, the type of the default decides. Ticking a box stores true for a
    // Boolean setting and the number 1 for the others.
    m_settings->setParameterValue(boolean ? QVariant(on) : QVariant(qint64(on ? 1 : 0)), key);
}

void GlobalSettingsView::refresh()
{
    m_refreshing = true;
    for (auto it = m_boxes.constBegin(); it != m_boxes.constEnd(); ++it) {
        const QVariant value = m_settings->parameterValueForKey(it.key());
        // A missing value shows as off; a Boolean true converts to 1, so both stored types pass
        // the same test.
        it.value()->setChecked(value.isValid() && value.toLongLong() != 0);
    }
    const QVariant disclosed = m_settings->parameterValueForKey(QString::fromLatin1(GlobalKeys::discloseAdvancedOptionsKey));
    const bool open = disclosed.isValid() && disclosed.toLongLong() != 0;
    m_disclosure->setChecked(open);
    m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    // The panel follows the stored setting, not the click itself: the button's toggle goes to
    // store(), and the settings' observer then leads here.
    m_options->setVisible(open);
    m_before1972->setChecked(m_before1972Mode.value() == 1);
    // Cleared only after the last setChecked(), the before-1972 box's included, since its handler
    // tests the flag too.
    m_refreshing = false;
}

} // namespace varnelle
