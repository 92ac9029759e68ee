#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;

// A row of toolbar buttons that acts as one control: each segment carries a tag; the panel toggles keep their
// segments selected, the other groups are momentary.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    SegmentedControl(bool selectAny, QWidget* parent = nullptr);

    void addSegment(int tag, const QString& label, const QString& toolTip, const QString& imagePath);
    int segmentCount() const { return int(m_segments.size()); }
    QToolButton* segment(int index) const;
    int tagForSegment(int index) const;
    int selectedTag() const { return m_selectedTag; }
    bool isSelectedForSegment(int index) const;
    void setSelected(bool selected, int index);
    // What a click on the segment does: it becomes the selected one (and toggles, for the panel toggles).
    void click(int index);

signals:
    void clicked(SegmentedControl* control);

private:
    bool m_selectAny;
    std::vector<QToolButton*> m_segments;
    int m_selectedTag = -1;
};

// The main window's toolbar and menu bar. Every toolbar segment and menu item reaches its action through one
// table of named handlers ("newButtonPressed", "undo", ...); a name without a handler does nothing.
class ToolbarMenus : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using Handlers = std::map<std::string, Handler>;

    // Panel toggles: segments of the "Panels Show" group.
    enum PanelSegment { kToolPanel = 0, kColorPanel = 1, kLayerPanel = 2, kPropertyPanel = 3 };

    static const char* const kToolbarIdentifier;
    static const char* const kGroupIdentifiers[5];
    // The handler name of a tag's action, or null for a tag outside 0..11.
    static const char* actionForTag(int tag);

    ToolbarMenus(QMainWindow* window, Handlers handlers);
    ~ToolbarMenus() override;

    static QStringList toolbarDefaultItemIdentifiers();
    static QStringList toolbarAllowedItemIdentifiers();
    // A new group for one of the five group identifiers, null for any other.
    SegmentedControl* itemForItemIdentifier(const QString& identifier);
    static bool validateToolbarItem(const QString& identifier);

    void segControlClicked(SegmentedControl* control);
    // Sends a tag's action as a segment would.
    void sendActionForTag(int tag);
    void makeToolbarAndMenuEnable(bool enable);

    SegmentedControl* segControl() const { return m_segControl; }
    void setPanelSegment(int segment, bool shown);
    bool panelSegment(int segment) const;

    QToolBar* toolbar() const { return m_toolbar; }
    // The group control of an identifier on the toolbar, or null.
    SegmentedControl* group(const QString& identifier) const;
    // The menu item that sends a handler, or null.
    QAction* menuAction(const std::string& handler) const;
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* editMenu() const { return m_editMenu; }
    QMenu* toolMenu() const { return m_toolMenu; }
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QAction* quitAction() const { return m_quitItem; }
    QAction* canvasZoomMenuItem() const { return m_canvasZoomMenuItem; }
    QAction* colorPanelMenuItem() const { return m_colorPanelMenuItem; }
    QAction* toolPanelMenuItem() const { return m_toolPanelMenuItem; }
    QAction* layerPanelMenuItem() const { return m_layerPanelMenuItem; }

    // Groups the user hid from the toolbar's context menu; kept in the settings.
    bool isGroupShown(const QString& identifier) const;
    void setGroupShown(const QString& identifier, bool shown);
    QMenu* makeToolbarContextMenu();

private:
    void send(const std::string& handler);
    void buildToolbar();
    void buildMenus();
    QAction* addItem(QMenu* menu, const QString& title, const std::string& handler, const QString& keys = {});

    QMainWindow* m_window;
    Handlers m_handlers;
    QToolBar* m_toolbar = nullptr;
    QPointer<SegmentedControl> m_segControl;
    std::map<QString, QAction*> m_groupActions;  // the toolbar's items of the five groups
    std::map<std::string, QAction*> m_menuActions;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_toolMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_quitItem = nullptr;
    QAction* m_canvasZoomMenuItem = nullptr;
    QAction* m_colorPanelMenuItem = nullptr;
    QAction* m_toolPanelMenuItem = nullptr;
    QAction* m_layerPanelMenuItem = nullptr;
};
