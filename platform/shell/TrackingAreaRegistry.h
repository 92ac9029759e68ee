#pragma once
#include "PlatformExport.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// A rectangle in the GL view's points with the origin at the view's lower-left corner, as the scene reports it.
struct ShellRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ShellRect&) const = default;
    // Half-open on the far edges, so two areas that touch never both hold a point.
    bool contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The same rectangle with the origin at the top-left of a view viewHeight high (the widget toolkit's frame).
TAVRIN_PLATFORM_API ShellRect flipRectToTopLeft(const ShellRect& r, float viewHeight);

struct ShellPoint {
    float x = 0, y = 0;
    bool operator==(const ShellPoint&) const = default;
};
// A point between the two origins; the flip is its own inverse.
TAVRIN_PLATFORM_API ShellPoint flipPointToTopLeft(const ShellPoint& p, float viewHeight);

enum ShellTrackingOptions : unsigned {
    kShellTrackingMouseEnteredAndExited = 0x01,
    kShellTrackingCursorUpdate = 0x04,
    kShellTrackingActiveInActiveApp = 0x40,
    kShellTrackingEnabledDuringMouseDrag = 0x400,
};

constexpr unsigned kShellWholeViewAreaOptions = kShellTrackingCursorUpdate | kShellTrackingActiveInActiveApp;
constexpr unsigned kShellKeyedAreaOptions =
    kShellTrackingMouseEnteredAndExited | kShellTrackingActiveInActiveApp | kShellTrackingEnabledDuringMouseDrag;

struct ShellTrackingArea {
    std::string key;  // empty for the whole-view area
    ShellRect rect;
    unsigned options = 0;
};

// The GL view's tracking areas: one over the whole view (cursor updates only) and at most one per key for the
// scene's bars and panels. The plug-ins' overlays read the list to learn where the host's controls are; an area
// whose rectangle equals the view's bounds counts as the whole-view area, whatever its key.
class TAVRIN_PLATFORM_API TrackingAreaRegistry {
public:
    // The one registry of the application's GL view.
    static TrackingAreaRegistry& sharedRegistry();

    // Replaces the whole-view area by one over these bounds (the old one goes first).
    void setViewBounds(const ShellRect& bounds);
    const ShellRect& viewBounds() const { return m_bounds; }

    // Replaces any area under key; returns true when one was replaced.
    bool addArea(const std::string& key, const ShellRect& rect);
    // Returns false, changing nothing, when no area is held under key.
    bool removeArea(const std::string& key);
    std::optional<ShellRect> areaForKey(const std::string& key) const;
    void clear();

    // All areas in the order they were added, the whole-view area included.
    std::vector<ShellTrackingArea> trackingAreas() const;
    bool isWholeViewRect(const ShellRect& r) const { return r == m_bounds; }
    // The first area that is not the whole-view area and holds the point (view points, lower-left origin).
    std::optional<ShellTrackingArea> keyedAreaAt(float x, float y) const;

private:
    std::vector<ShellTrackingArea> m_areas;
    ShellRect m_bounds;
    bool m_hasBounds = false;
};

} // namespace tavrin
