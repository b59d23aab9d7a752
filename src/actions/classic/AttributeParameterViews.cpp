/*
 * Builds the widgets in which the user sets the parameters of the code, label, tag and GPS
 * actions. For presets, pop-ups and check boxes the action holds the state: a control writes its
 * change into the action, and followKeys() reads the value back into the control when the action
 * reports that the key changed, so changes made elsewhere show up too. Those closures hold the
 * action through a QPointer and do nothing once it is gone, so the view may outlive it. What is
 * tied to a view ends through the end-of-life bag of its Wall.
 */
#include "actions/classic/AttributeParameterViews.h"

#include "actions/classic/CreatorTypeCodeActions.h"
#include "actions/classic/EditTagMultiLineView.h"
#include "actions/classic/FinderAttributeActions.h"
#include "actions/classic/ActionSupport.h"
#include "actions/classic/TagActions.h"
#include "bricks/controls/Buttons.h"
#include "bricks/controls/ChoiceControls.h"
#include "bricks/variables/ClosureBackedVariable.h"
#include "bricks/walls/BricksFactory.h"
#include "bricks/walls/Wall.h"
#include "platform/AppText.h"
#include "platform/layout/ConstraintLayout.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varnelle {

namespace {

using Direction = SmartLayoutDirectionsType;

// Runs `reload` whenever one of the keys changes, for as long as the wall lives; `bindings` end with it.
void followKeys(Wall *wall, BaseAction &action, const QStringList &keys, std::function<void()> reload,
                std::vector<std::shared_ptr<Unbindable>> bindings = {})
{
    // The observer is called for every key and filters by name itself, so one observation serves
    // several keys. It holds keys and reload by value because both outlive this call. The
    // observation sits in a shared pointer so that the closure in the wall's bag can own it and
    // end it later.
    auto observation = std::make_shared<KeyValueObservation>(action.observeKey(
        KeyValueObserverList::everyKey(), [keys, reload](KeyValueObservable *, const QString &key) {
            if (keys.contains(key))
                reload();
        }));
    // Observation stops before the bindings are undone, so a key change cannot start a reload on a
    // variable whose control is already unbound. The captured copies also keep the bindings alive
    // until then.
    wall->endOfLifeBag().add([observation, bindings] {
        observation->reset();
        for (const auto &binding : bindings)
            binding->unbind();
    });
}

// One pop-up entry: value is the integer that goes into the parameter when the entry is chosen, or
// 1 and 0 when the parameter is stored as a Boolean.
struct Choice {
    QString title;
    qint64 value;
};

// A prompt and a pop-up bound to an integer (or Boolean) parameter.
Wall *popUpView(BaseAction &action, const QString &key, const QString &prompt, const std::vector<Choice> &choices,
                bool storesBoolean, PopUpButtonBrick **popUpOut = nullptr)
{
    Wall *wall = newRootWall();
    BricksFactory &f = wall->factory();
    const QPointer<BaseAction> guard(&action);
    // The variable has no copy of its own in this code: reading asks the action and writing calls
    // setValue(). It reads as -1 when the action is gone or holds no usable value, which differs
    // from the label indexes, counted from 0, and from the flag values 0 and 1.
    auto variable = std::make_shared<ClosureBackedVariable<qint64>>(
        [guard, key, storesBoolean]() -> qint64 {
            if (!guard)
                return -1;
            if (storesBoolean) {
                const std::optional<bool> flag = storedFlagParameter(*guard, key, false);
                return flag ? qint64(*flag) : -1;
            }
            return storedIntegerParameter(*guard, key).value_or(-1);
        },
        [guard, key, storesBoolean](const qint64 &value) {
            // A Boolean parameter must keep its type in the stored map, so 1 is written as true
            // and 0 as false, not as integers.
            if (guard)
                guard->setValue(storesBoolean ? QVariant(value != 0) : QVariant(value), key);
        });
    QLabel *label = f.label(prompt, [](LayoutConstraintMaker &m) {
        m.container().place(Direction::top).place(Direction::left);
    });
    PopUpButtonBrick *popUp = f.popupButton([label](LayoutConstraintMaker &m) {
        m.and_(label).place(Direction::after).place(Direction::centerY);
        m.container().place(Direction::bottom);
    });
    // The entries are added before activate(), so the binding starts with its complete list and
    // can match the stored value against it.
    auto binding = popUp->bind<qint64>(variable);
    for (const Choice &choice : choices)
        binding->addItem(choice.title, choice.value);
    binding->activate();
    // The variable is read again after a change of the key, whoever made it. Handing over the
    // binding makes it end with the wall.
    followKeys(wall, action, {key}, [variable] { variable->reload(); }, {binding});
    if (popUpOut)
        *popUpOut = popUp;
    return wall;
}

// The columns of a preset table: the preset keys the action carries, with their titles.
struct Column {
    // Not owned: it points to one of the static key constants of VRNCTAction, so copies of the
    // column in closures stay valid.
    const char *key;
    QString title;
};

std::vector<Column> presetColumns(const VRNCTPresetAction &action)
{
    // The description always comes first, and its title depends on what the action carries. With
    // both codes the columns are Description, Creator, Type; with the creator alone they are
    // Application, Creator; with the type alone, Document, Type.
    const bool both = action.carriesCreator() && action.carriesType();
    std::vector<Column> columns{{VRNCTAction::descriptionKey,
                                 both ? tr("Description")
                                      : (action.carriesCreator() ? tr("Application") : tr("Document"))}};
    if (action.carriesCreator())
        columns.push_back({VRNCTAction::creatorKey, tr("Creator")});
    if (action.carriesType())
        columns.push_back({VRNCTAction::typeKey, tr("Type")});
    return columns;
}

} // namespace

// Table row r shows presets().at(r), and the row number is what goes to setIndexSet(). The table
// must therefore stay unsorted; reordering its rows would select a different preset from the one
// shown.
QWidget *buildPresetListParameterView(VRNCTPresetAction &action)
{
    auto *wall = new Wall;
    auto *layout = new QVBoxLayout(wall);
    layout->setContentsMargins(8, 8, 8, 8);
    const bool bothCodes = action.carriesCreator() && action.carriesType();
    layout->addWidget(new QLabel(bothCodes ? tr("Choose the codes that every item gets:")
                                           : tr("Choose the code that every item gets:")));

    const std::vector<Column> columns = presetColumns(action);
    auto *table = new QTableWidget(0, int(columns.size()));
    QStringList titles;
    for (const Column &column : columns)
        titles << column.title;
    table->setHorizontalHeaderLabels(titles);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // The description takes the spare width, while the code columns from index 1 on stay as wide
    // as their contents.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < int(columns.size()); ++c)
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table->setMinimumHeight(150);
    layout->addWidget(table, 1);

    auto *buttons = new QHBoxLayout;
    auto *addButton = new QPushButton(QStringLiteral("+"));
    auto *removeButton = new QPushButton(QStringLiteral("-"));
    auto *browseButton = new QPushButton(tr("Take from an item…"));
    addButton->setToolTip(tr("Add a preset"));
    removeButton->setToolTip(tr("Remove the selected preset"));
    for (QPushButton *button : {addButton, removeButton})
        button->setFixedWidth(32);
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch(1);
    buttons->addWidget(browseButton);
    layout->addLayout(buttons);

    const QPointer<VRNCTPresetAction> guard(&action);
    const auto selectStored = [guard, table, removeButton] {
        if (!guard)
            return;
        // Without the blocker, clearSelection() would emit itemSelectionChanged and the handler
        // below would send an empty selection to the action while its stored row is being shown.
        const QSignalBlocker blocker(table);
        const QList<int> rows = guard->indexSet();
        table->clearSelection();
        if (!rows.isEmpty())
            table->selectRow(rows.first());
        // Remove is available only while the action has a selected preset.
        removeButton->setEnabled(!rows.isEmpty());
    };
    const auto reloadList = [guard, table, columns, selectStored] {
        if (!guard)
            return;
        // Shrinking the table can change the selection, which must not reach the action as a
        // user's choice. The blocker inside selectStored() restores the state it found, so signals
        // stay blocked until this one ends.
        const QSignalBlocker blocker(table);
        const QVariantList presets = guard->presets();
        table->setRowCount(int(presets.size()));
        for (int r = 0; r < presets.size(); ++r) {
            const QVariantMap preset = presets.at(r).toMap();
            // setItem() gives the new item to the table and deletes the one it replaces, so
            // refilling leaks nothing. A preset without the key shows an empty cell.
            for (int c = 0; c < int(columns.size()); ++c)
                table->setItem(r, c, new QTableWidgetItem(preset.value(QString::fromLatin1(columns[c].key)).toString()));
        }
        // The selection comes last because the stored row can be selected only once the table has
        // that many rows.
        selectStored();
    };
    reloadList();

    QObject::connect(table, &QTableWidget::itemSelectionChanged, table, [guard, table] {
        if (!guard)
            return;
        QList<int> rows;
        for (const QModelIndex &index : table->selectionModel()->selectedRows())
            rows << index.row();
        // A click on the empty part clears the selection: the action refuses and the stored row comes back.
        guard->setIndexSet(rows);
    });
    // The three buttons just call the action and leave the table alone; its rows change when the
    // action reports listKey.
    QObject::connect(addButton, &QPushButton::clicked, wall, [guard] {
        if (guard)
            guard->add();
    });
    QObject::connect(removeButton, &QPushButton::clicked, wall, [guard] {
        if (guard)
            guard->remove();
    });
    QObject::connect(browseButton, &QPushButton::clicked, wall, [guard] {
        if (guard)
            guard->browse();
    });
    // The keys are followed separately: a changed list refills the rows and then restores the
    // selection, while a changed index only moves the selection, so a click does not rebuild the
    // table.
    followKeys(wall, action, {QString::fromLatin1(VRNCTAction::listKey)}, reloadList);
    followKeys(wall, action, {QString::fromLatin1(VRNCTAction::indexKey)}, selectStored);
    return wall;
}

QWidget *buildCodeRemovalParameterView(RemoveCreatorAndTypeCodeAction &action)
{
    using Mode = RemoveCreatorAndTypeCodeAction::Mode;
    return popUpView(action, QString::fromLatin1(RemoveCreatorAndTypeCodeAction::modeKey),
                     tr("Replace with \"----\":"),
                     {{tr("the creator and the type code"), qint64(Mode::both)},
                      {tr("the creator code"), qint64(Mode::creator)},
                      {tr("the type code"), qint64(Mode::type)}},
                     false);
}

QWidget *buildLabelParameterView(ChangeLabelAction &action, QPointer<QComboBox> &popUp)
{
    std::vector<Choice> choices;
    const QStringList names = ChangeLabelAction::labelNames();
    // The stored value is the position in labelNames(). value(i) yields an empty title instead of
    // failing if the list is shorter than labelCount.
    for (int i = 0; i < ChangeLabelAction::labelCount; ++i)
        choices.push_back({names.value(i), qint64(i)});
    PopUpButtonBrick *brick = nullptr;
    Wall *wall = popUpView(action, QString::fromLatin1(ChangeLabelAction::labelIndexKey), tr("Label:"), choices, false,
                           &brick);
    // The caller's QPointer becomes null when the pop-up is destroyed with its wall, so it can be
    // tested before use.
    popUp = brick;
    return wall;
}

QWidget *buildTwoChoiceParameterView(BaseAction &action, const QString &key, const QString &prompt,
                                     const QString &onTitle, const QString &offTitle)
{
    // The entry for onTitle stores true and the one for offTitle stores false.
    return popUpView(action, key, prompt, {{onTitle, 1}, {offTitle, 0}}, true);
}

QWidget *buildExplanationParameterView(const QString &text)
{
    Wall *wall = newRootWall();
    QLabel *label = wall->factory().label(text, [](LayoutConstraintMaker &m) {
        m.container().place(Direction::top).place(Direction::left).place(Direction::right).place(Direction::bottom);
    });
    label->setWordWrap(true);
    return wall;
}

QWidget *buildDeleteTagParameterView(DeleteTagMultiLineView *&editor)
{
    auto *wall = new Wall;
    auto *layout = new QVBoxLayout(wall);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(new QLabel(tr("Delete these tags from every supported file:")));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(120);
    // The scroll area takes ownership in setWidget(). The caller gets a plain pointer that is not
    // cleared, so it may be used only while the returned view exists and must not be deleted.
    editor = new DeleteTagMultiLineView;
    scroll->setWidget(editor);
    layout->addWidget(scroll, 1);
    return wall;
}

QWidget *buildGPSParameterView(RemoveGPSDataAction &action)
{
    Wall *wall = newRootWall();
    BricksFactory &f = wall->factory();
    const QPointer<RemoveGPSDataAction> guard(&action);
    // Makes the variable for one check box. The key is kept as a bare pointer, so it has to be a
    // constant that outlives the view, as both keys used here are.
    const auto flag = [guard](const char *key) {
        return std::make_shared<ClosureBackedVariable<bool>>(
            [guard, key] {
                // A box reads as unchecked when the action is gone or the lookup gives no value.
                return guard && storedFlagParameter(*guard, QString::fromLatin1(key), true).value_or(false);
            },
            [guard, key](const bool &on) {
                if (guard)
                    guard->setValue(on, QString::fromLatin1(key));
            });
    };
    auto gps = flag(RemoveGPSDataAction::gpsKey);
    auto iptc = flag(RemoveGPSDataAction::iptcKey);
    CheckBoxBrick *gpsBox = f.smartCheckBoxButton(tr("Remove the GPS data (position, altitude, direction, time)"), {},
                                                  [](LayoutConstraintMaker &m) {
                                                      m.container().place(Direction::top).place(Direction::left);
                                                  });
    CheckBoxBrick *iptcBox = f.smartCheckBoxButton(
        tr("Remove the IPTC location fields (city, sub-location, state, country and their codes)"), {},
        [gpsBox](LayoutConstraintMaker &m) {
            m.and_(gpsBox).place(Direction::below);
            m.container().place(Direction::left).place(Direction::bottom);
        });
    std::vector<std::shared_ptr<Unbindable>> bindings{
        std::static_pointer_cast<CheckBoxBrickBinding>(gpsBox->bind(gps)->activate()),
        std::static_pointer_cast<CheckBoxBrickBinding>(iptcBox->bind(iptc)->activate()),
    };
    // One observation covers both boxes; a change of either key reads both again, which merely
    // repeats the stored value for the other.
    followKeys(
        wall, action, {QString::fromLatin1(RemoveGPSDataAction::gpsKey), QString::fromLatin1(RemoveGPSDataAction::iptcKey)},
        [gps, iptc] {
            gps->reload();
            iptc->reload();
        },
        bindings);
    return wall;
}

} // namespace varnelle
