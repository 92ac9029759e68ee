/*
 * Builds the main window's toolbar and menu bar and leads both to one map of handlers looked up by
 * name. A toolbar click passes from its QToolButton through SegmentedControl::clicked to
 * segControlClicked, which turns the segment's tag into a handler name from kSegments and calls
 * send; a menu item carries its handler name and calls send directly. The constructor builds
 * everything, and later calls work on the actions recorded then. Whether a group is shown is kept
 * in its toolbar action and written to QSettings on a change, while the panel states are the
 * checked states of the panels group's buttons.
 */
#include "ToolbarMenus.h"

#include "ShellResources.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// One toolbar segment. group is compared with the identifier given to itemForItemIdentifier, and
// action is the key that send looks up in the handlers.
struct SegmentRow {
    const char* group;
    const char* identifier;
    const char* label;
    const char* toolTip;
    const char* action;
    const char* image;
};

// Row i carries tag i.
constexpr SegmentRow kSegments[] = {
    {"File Operation Item Identifier", "New Document Item Identifier", "New", "New", "newButtonPressed",
     "toolbar_new.png"},
    {"File Operation Item Identifier", "Open Document Item Identifier", "Open", "Open", "openButtonPressed",
     "toolbar_open.png"},
    {"File Operation Item Identifier", "Save Document Item Identifier", "Save", "Save", "saveButtonPressed",
     "toobar_save.png"},
    {"Import Export Item Identifier", "Import Export Item Identifier", "Import", "Import Image", "importImage",
     "toolbar_import.png"},
    {"Import Export Item Identifier", "Export Document Item Identifier", "Export", "Export Image", "exportImage",
     "toolbar_export.png"},
    {"Undo Redo Item Identifier", "undo Item Identifier", "Undo", "Undo", "undo", "toolbar_undo.png"},
    {"Undo Redo Item Identifier", "Redo Item Identifier", "Redo", "Redo", "redo", "toolbar_redo.png"},
    {"Play Item Identifier", "Play Item Identifier", "Playback", "Playback", "play", "toolbar_play.png"},
    {"Panels Show Item Identifier", "Tool Panel Item Identifier", "Tool", "Tool", "showToolPanel",
     "toolbar_tool.png"},
    {"Panels Show Item Identifier", "Color Panel Item Identifier", "Color", "Color", "showColorPanel",
     "toolbar_color.png"},
    {"Panels Show Item Identifier", "Layer Panel Item Identifier", "Layer", "Layer", "showLayerPanel",
     "toolbar_layer.png"},
    {"Panels Show Item Identifier", "Property Panel Item Identifier", "Property", "Property", "showPropertyPanel",
     "toolbar_property.png"},
};
// Twelve rows give tags 0 to 11. The order of rows within a group is the order of its segments, so
// the four panel rows have to stay in the order of PanelSegment.
constexpr int kTagCount = int(sizeof kSegments / sizeof kSegments[0]);

const char* const kSpace = "Space Item Identifier";
const char* const kFlexibleSpace = "Flexible Space Item Identifier";
const char* const kSeparator = "Separator Item Identifier";
const char* const kPanelsGroup = "Panels Show Item Identifier";

// The key is "Tavrin Toolbar Identifier/HiddenGroups"; with another toolbar identifier, choices
// stored earlier would no longer be found.
QString hiddenGroupsKey()
{
    return QString::fromLatin1(ToolbarMenus::kToolbarIdentifier) + QStringLiteral("/HiddenGroups");
}

// A flexible spacer takes the spare width and pushes what follows to the far end; a fixed one is
// 12 pixels wide. The widget has no parent until the toolbar takes it.
QWidget* spacer(bool flexible)
{
    auto* w = new QWidget();
    if (flexible)
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        w->setFixedWidth(12);
    return w;
}

} // namespace

// ---- SegmentedControl ----

SegmentedControl::SegmentedControl(bool selectAny, QWidget* parent) : QWidget(parent), m_selectAny(selectAny)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void SegmentedControl::addSegment(int tag, const QString& label, const QString& toolTip, const QString& imagePath)
{
    auto* button = new QToolButton(this);
    button->setText(label);
    button->setToolTip(toolTip);
    button->setIcon(QIcon(imagePath));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(false);
    // No button group ties the buttons together, so with m_selectAny each toggles by itself and
    // several can be checked at once.
    button->setCheckable(m_selectAny);
    button->setProperty("tag", tag);
    // Taken before the button is added, so it is the button's own position. Segments are only ever
    // appended, which keeps the captured index valid.
    const int index = int(m_segments.size());
    connect(button, &QToolButton::clicked, this, [this, index] {
        // Set before the signal goes out, because segControlClicked reads it through
        // selectedTag(). A checkable button has already flipped by now, so a handler that asks
        // isSelectedForSegment sees the new state.
        m_selectedTag = tagForSegment(index);
        emit clicked(this);
        // A momentary group keeps nothing selected once its action went out.
        if (!m_selectAny)
            m_selectedTag = -1;
    });
    m_segments.push_back(button);
    layout()->addWidget(button);
}

QToolButton* SegmentedControl::segment(int index) const
{
    // The methods below rely on null for an index out of range: they answer -1 or false, or do
    // nothing.
    return index >= 0 && index < segmentCount() ? m_segments[size_t(index)] : nullptr;
}

int SegmentedControl::tagForSegment(int index) const
{
    QToolButton* b = segment(index);
    // actionForTag has no action for -1, so a missing segment sends nothing.
    return b ? b->property("tag").toInt() : -1;
}

bool SegmentedControl::isSelectedForSegment(int index) const
{
    QToolButton* b = segment(index);
    return b && b->isChecked();
}

void SegmentedControl::setSelected(bool selected, int index)
{
    // setChecked does not emit QToolButton::clicked, so a state set from code does not run the
    // panel's handler. In a momentary group the call has no effect.
    if (QToolButton* b = segment(index); b && m_selectAny)
        b->setChecked(selected);
}

void SegmentedControl::click(int index)
{
    // QToolButton::click does nothing on a disabled button, so a group switched off by
    // makeToolbarAndMenuEnable ignores this as well.
    if (QToolButton* b = segment(index))
        b->click();
}

// ---- ToolbarMenus ----

const char* const ToolbarMenus::kToolbarIdentifier = "Tavrin Toolbar Identifier";
// The texts must equal the group column of kSegments, or the group comes out without segments.
// toolbarDefaultItemIdentifiers and the names in makeToolbarContextMenu depend on the order.
const char* const ToolbarMenus::kGroupIdentifiers[5] = {
    "File Operation Item Identifier", "Import Export Item Identifier", "Undo Redo Item Identifier",
    "Play Item Identifier", "Panels Show Item Identifier"};

const char* ToolbarMenus::actionForTag(int tag)
{
    return tag >= 0 && tag < kTagCount ? kSegments[tag].action : nullptr;
}

// window must not be null: it becomes the parent, and its toolbar area and menu bar are filled
// right here. The handlers are fixed from then on.
ToolbarMenus::ToolbarMenus(QMainWindow* window, Handlers handlers)
    : QObject(window), m_window(window), m_handlers(std::move(handlers))
{
    buildToolbar();
    buildMenus();
}

ToolbarMenus::~ToolbarMenus() = default;

QStringList ToolbarMenus::toolbarDefaultItemIdentifiers()
{
    auto id = [](const char* s) { return QString::fromLatin1(s); };
    // A space and a separator stand between groups. The last gap is flexible instead, which puts
    // the panels group at the far end of the toolbar.
    return {id(kGroupIdentifiers[0]), id(kSpace),         id(kSeparator), id(kGroupIdentifiers[1]), id(kSpace),
            id(kSeparator),           id(kGroupIdentifiers[2]), id(kSpace), id(kSeparator),
            id(kGroupIdentifiers[3]), id(kFlexibleSpace), id(kSeparator), id(kGroupIdentifiers[4])};
}

QStringList ToolbarMenus::toolbarAllowedItemIdentifiers()
{
    return toolbarDefaultItemIdentifiers();
}

bool ToolbarMenus::validateToolbarItem(const QString& identifier)
{
    // Spaces and separators are not groups, so they fail here although they are in the default
    // list.
    for (const char* group : kGroupIdentifiers)
        if (identifier == QLatin1String(group))
            return true;
    return false;
}

SegmentedControl* ToolbarMenus::itemForItemIdentifier(const QString& identifier)
{
    if (!validateToolbarItem(identifier))
        return nullptr;
    const bool panels = identifier == QLatin1String(kPanelsGroup);
    // Made without a parent, so it belongs to the caller until something adopts it; buildToolbar
    // hands it to the toolbar.
    auto* control = new SegmentedControl(panels);
    control->setObjectName(identifier);
    // Tags count through the whole table, segments within the group: Undo and Redo are segments 0
    // and 1 but carry tags 5 and 6.
    for (int tag = 0; tag < kTagCount; ++tag) {
        const SegmentRow& row = kSegments[tag];
        if (identifier == QLatin1String(row.group))
            control->addSegment(tag, QString::fromLatin1(row.label), QString::fromLatin1(row.toolTip),
                                shellResourcePath(QString::fromLatin1(row.image)));
    }
    // The group is as wide as its segments with a little room each, as high as the highest.
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    // Widths add up and heights take the largest. Two segments with least widths 40 and 44 give a
    // minimum of 40 + 4 + 44 + 4 = 92; preferred widths 50 and 54 give a maximum of 50 + 8 + 54 +
    // 8 = 120.
    for (int i = 0; i < control->segmentCount(); ++i) {
        const QSize least = control->segment(i)->minimumSizeHint(), most = control->segment(i)->sizeHint();
        minW += least.width() + 4;
        minH = std::max(minH, least.height());
        maxW += most.width() + 8;
        maxH = std::max(maxH, most.height());
    }
    control->setMinimumSize(minW, minH);
    // The inner max keeps the greatest height from falling below the least one.
    control->setMaximumSize(maxW, std::max(maxH, minH));
    if (panels) {
        // Every panel is shown at start.
        for (int i = 0; i < control->segmentCount(); ++i)
            control->setSelected(true, i);
        // setPanelSegment and panelSegment work on the panels group made last, so making another
        // one moves them over to it.
        m_segControl = control;
    }
    connect(control, &SegmentedControl::clicked, this, &ToolbarMenus::segControlClicked);
    return control;
}

void ToolbarMenus::buildToolbar()
{
    m_toolbar = new QToolBar(QStringLiteral("Toolbar"), m_window);
    m_toolbar->setObjectName(QString::fromLatin1(kToolbarIdentifier));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // The window's own context menu would let the whole toolbar go; the toolbar offers its groups instead.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_toolbar, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = makeToolbarContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_toolbar->mapToGlobal(pos));
    });
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);

    // Without a stored value the list is empty and every group is shown.
    const QStringList hidden = QSettings().value(hiddenGroupsKey()).toStringList();
    for (const QString& identifier : toolbarDefaultItemIdentifiers()) {
        if (identifier == QLatin1String(kSeparator)) {
            m_toolbar->addSeparator();
        } else if (identifier == QLatin1String(kSpace) || identifier == QLatin1String(kFlexibleSpace)) {
            m_toolbar->addWidget(spacer(identifier == QLatin1String(kFlexibleSpace)));
        } else if (SegmentedControl* control = itemForItemIdentifier(identifier)) {
            // QToolBar shows and hides an added widget through the action it returns, so
            // visibility is set on the action, not on the control.
            QAction* item = m_toolbar->addWidget(control);
            item->setObjectName(identifier);
            item->setVisible(!hidden.contains(identifier));
            m_groupActions[identifier] = item;
        }
    }
}

// Adds an item that sends handler when triggered, with a shortcut only if keys is given.
QAction* ToolbarMenus::addItem(QMenu* menu, const QString& title, const std::string& handler, const QString& keys)
{
    QAction* item = menu->addAction(title);
    if (!keys.isEmpty())
        item->setShortcut(QKeySequence(keys));
    item->setShortcutContext(Qt::WindowShortcut);
    // The name is captured by value, as the argument is gone by the time the item is triggered.
    connect(item, &QAction::triggered, this, [this, handler] { send(handler); });
    // A second item with the same handler name would replace the first here, and menuAction would
    // then find only the later one. Each name is used once in buildMenus.
    m_menuActions[handler] = item;
    return item;
}

void ToolbarMenus::buildMenus()
{
    QMenuBar* bar = m_window->menuBar();
    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    // Where a name also stands in kSegments, the item and the toolbar segment run the same
    // handler.
    addItem(m_fileMenu, QStringLiteral("New"), "newButtonPressed", QStringLiteral("Ctrl+N"));
    addItem(m_fileMenu, QStringLiteral("Open..."), "openButtonPressed", QStringLiteral("Ctrl+O"));
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, QStringLiteral("Save"), "saveButtonPressed", QStringLiteral("Ctrl+S"));
    addItem(m_fileMenu, QStringLiteral("Save As..."), "saveAsButtonPressed", QStringLiteral("Ctrl+Shift+S"));
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, QStringLiteral("Import Image..."), "importImage", QStringLiteral("Ctrl+I"));
    addItem(m_fileMenu, QStringLiteral("Export Image..."), "exportImage", QStringLiteral("Ctrl+E"));
    m_fileMenu->addSeparator();
    // Kept so that makeToolbarAndMenuEnable can leave it usable while the rest of the File menu is
    // off.
    m_quitItem = addItem(m_fileMenu, QStringLiteral("Quit"), "terminate", QStringLiteral("Ctrl+Q"));
    m_quitItem->setMenuRole(QAction::QuitRole);

    m_editMenu = bar->addMenu(QStringLiteral("&Edit"));
    addItem(m_editMenu, QStringLiteral("Undo"), "undo", QStringLiteral("Ctrl+Z"));
    addItem(m_editMenu, QStringLiteral("Redo"), "redo", QStringLiteral("Ctrl+Shift+Z"));
    m_editMenu->addSeparator();
    addItem(m_editMenu, QStringLiteral("Copy"), "copy", QStringLiteral("Ctrl+C"));
    addItem(m_editMenu, QStringLiteral("Paste"), "paste", QStringLiteral("Ctrl+V"));
    addItem(m_editMenu, QStringLiteral("Cancel Selection"), "cancelSelection", QStringLiteral("Ctrl+D"));

    m_toolMenu = bar->addMenu(QStringLiteral("&Tool"));
    addItem(m_toolMenu, QStringLiteral("Brush"), "brushButtonPressed");
    addItem(m_toolMenu, QStringLiteral("Eraser"), "eraserButtonPressed");
    addItem(m_toolMenu, QStringLiteral("Text"), "textButtonPressed");
    addItem(m_toolMenu, QStringLiteral("Image"), "imageButtonPressed");
    addItem(m_toolMenu, QStringLiteral("Pick Color"), "pickColorButtonPressed");
    addItem(m_toolMenu, QStringLiteral("Canvas Zoom"), "canvasZoomButtonPressed");
    addItem(m_toolMenu, QStringLiteral("Play"), "playButtonPressed");
    m_toolMenu->addSeparator();
    // This shares "play" with the toolbar's Playback segment; "playButtonPressed" above is a
    // separate handler.
    addItem(m_toolMenu, QStringLiteral("Playback"), "play");
    QMenu* layerZoom = m_toolMenu->addMenu(QStringLiteral("Move Layer"));
    addItem(layerZoom, QStringLiteral("Up"), "layerZoomUp");
    addItem(layerZoom, QStringLiteral("Down"), "layerZoomDown");
    addItem(layerZoom, QStringLiteral("Left"), "layerZoomLeft");
    addItem(layerZoom, QStringLiteral("Right"), "layerZoomRight");

    m_viewMenu = bar->addMenu(QStringLiteral("&View"));
    // A panel item sends the same handler as its segment but does not flip the segment;
    // setPanelSegment is what brings the two in line.
    m_toolPanelMenuItem = addItem(m_viewMenu, QStringLiteral("Tool Panel"), "showToolPanel");
    m_colorPanelMenuItem = addItem(m_viewMenu, QStringLiteral("Color Panel"), "showColorPanel");
    m_layerPanelMenuItem = addItem(m_viewMenu, QStringLiteral("Layer Panel"), "showLayerPanel");
    addItem(m_viewMenu, QStringLiteral("Property Bar"), "showPropertyPanel");
    m_viewMenu->addSeparator();
    QMenu* canvasZoom = m_viewMenu->addMenu(QStringLiteral("Move Canvas"));
    // The submenu's own action stands for all four items, so enabling or disabling it covers them
    // together.
    m_canvasZoomMenuItem = canvasZoom->menuAction();
    addItem(canvasZoom, QStringLiteral("Up"), "canvasZoomUp");
    addItem(canvasZoom, QStringLiteral("Down"), "canvasZoomDown");
    addItem(canvasZoom, QStringLiteral("Left"), "canvasZoomLeft");
    addItem(canvasZoom, QStringLiteral("Right"), "canvasZoomRight");
    m_viewMenu->addSeparator();
    addItem(m_viewMenu, QStringLiteral("Full Screen"), "toggleFullScreen", QStringLiteral("F11"));
    addItem(m_viewMenu, QStringLiteral("Exit Full Screen"), "exitFullScreen");

    m_helpMenu = bar->addMenu(QStringLiteral("&Help"));
    addItem(m_helpMenu, QStringLiteral("Tavrin Help"), "helpMenu");
}

void ToolbarMenus::send(const std::string& handler)
{
    // find adds no entry for an unknown name, and the test of the function matters because calling
    // an empty std::function throws.
    auto it = m_handlers.find(handler);
    if (it != m_handlers.end() && it->second)
        it->second();
}

void ToolbarMenus::segControlClicked(SegmentedControl* control)
{
    if (control)
        sendActionForTag(control->selectedTag());
}

void ToolbarMenus::sendActionForTag(int tag)
{
    // This goes straight to the handler, so it works even while the toolbar and menus are
    // disabled.
    if (const char* action = actionForTag(tag))
        send(action);
}

void ToolbarMenus::makeToolbarAndMenuEnable(bool enable)
{
    // A group the user has hidden is switched too, so it is in the right state when it is shown
    // again.
    for (auto& [identifier, item] : m_groupActions) {
        item->setEnabled(enable);
        if (QWidget* control = group(identifier))
            control->setEnabled(enable);
    }
    // These menus are switched item by item to spare Quit. The Move Layer submenu goes with its
    // own action in the Tool menu, and a disabled item's shortcut stops working as well.
    for (QMenu* menu : {m_fileMenu, m_editMenu, m_toolMenu})
        for (QAction* item : menu->actions())
            if (item != m_quitItem)
                item->setEnabled(enable);
    // From the View menu only these four follow; the property bar and full screen items stay as
    // they are, and so does the Help menu.
    for (QAction* item : {m_canvasZoomMenuItem, m_colorPanelMenuItem, m_toolPanelMenuItem, m_layerPanelMenuItem})
        item->setEnabled(enable);
}

void ToolbarMenus::setPanelSegment(int segment, bool shown)
{
    // segment is a position within the panels group, not a tag: the color panel is 1 here although
    // its tag is 9. m_segControl turns null by itself when the control is deleted, and the call
    // then does nothing.
    if (m_segControl)
        m_segControl->setSelected(shown, segment);
}

bool ToolbarMenus::panelSegment(int segment) const
{
    return m_segControl && m_segControl->isSelectedForSegment(segment);
}

SegmentedControl* ToolbarMenus::group(const QString& identifier) const
{
    auto it = m_groupActions.find(identifier);
    if (it == m_groupActions.end())
        return nullptr;
    // The control is looked up through the toolbar on each call, so no second pointer to it has to
    // be kept valid.
    return qobject_cast<SegmentedControl*>(m_toolbar->widgetForAction(it->second));
}

QAction* ToolbarMenus::menuAction(const std::string& handler) const
{
    auto it = m_menuActions.find(handler);
    return it == m_menuActions.end() ? nullptr : it->second;
}

bool ToolbarMenus::isGroupShown(const QString& identifier) const
{
    auto it = m_groupActions.find(identifier);
    // This is the action's own flag, so it holds even while the window is not on screen.
    return it != m_groupActions.end() && it->second->isVisible();
}

void ToolbarMenus::setGroupShown(const QString& identifier, bool shown)
{
    auto it = m_groupActions.find(identifier);
    if (it == m_groupActions.end())
        return;
    it->second->setVisible(shown);
    // The list is rebuilt from all five groups instead of edited, so it matches the toolbar and
    // holds no duplicates. With only Playback hidden it is just "Play Item Identifier".
    QStringList hidden;
    for (const char* g : kGroupIdentifiers)
        if (!isGroupShown(QString::fromLatin1(g)))
            hidden << QString::fromLatin1(g);
    QSettings settings;
    settings.setValue(hiddenGroupsKey(), hidden);
    // Written out at once, so the choice survives even if the program ends abruptly.
    settings.sync();
}

QMenu* ToolbarMenus::makeToolbarContextMenu()
{
    // Entry i names group i of kGroupIdentifiers, so both lists have to keep the same order.
    static const char* const names[5] = {"File", "Import and Export", "Undo and Redo", "Playback", "Panels"};
    // The toolbar is the parent and frees the menu at the latest; buildToolbar has it deleted as
    // soon as it closes.
    auto* menu = new QMenu(m_toolbar);
    for (int i = 0; i < 5; ++i) {
        const QString identifier = QString::fromLatin1(kGroupIdentifiers[i]);
        QAction* entry = menu->addAction(QString::fromLatin1(names[i]));
        entry->setCheckable(true);
        // Set before toggled is connected, so opening the menu does not write the settings.
        entry->setChecked(isGroupShown(identifier));
        entry->setData(identifier);
        connect(entry, &QAction::toggled, this, [this, identifier](bool on) { setGroupShown(identifier, on); });
    }
    return menu;
}
