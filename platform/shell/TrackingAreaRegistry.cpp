/*
 * Keeps the view's tracking rectangles in one vector: a whole-view area and areas under string
 * keys, told apart by their options value. Setting either kind removes its predecessor first, so
 * there is one entry per key. Searches run from the front, so where keyed areas overlap, the one
 * added earliest is found.
 */
#include "TrackingAreaRegistry.h"

#include <algorithm>

namespace tavrin {

ShellRect flipRectToTopLeft(const ShellRect& r, float viewHeight)
{
    // The far edge, y + height, becomes the new y: in a view 100 high, y 10 with height 20 gives
    // 70. Flipping again gives back 10.
    return ShellRect{r.x, viewHeight - (r.y + r.height), r.width, r.height};
}

ShellPoint flipPointToTopLeft(const ShellPoint& p, float viewHeight)
{
    return ShellPoint{p.x, viewHeight - p.y};
}

TrackingAreaRegistry& TrackingAreaRegistry::sharedRegistry()
{
    static TrackingAreaRegistry* registry = new TrackingAreaRegistry;
    return *registry;
}

void TrackingAreaRegistry::setViewBounds(const ShellRect& bounds)
{
    if (m_hasBounds) {
        auto whole = std::find_if(m_areas.begin(), m_areas.end(), [](const ShellTrackingArea& a) {
            // Both tests are needed, as a keyed area may have an empty key too.
            return a.key.empty() && a.options == kShellWholeViewAreaOptions;
        });
        if (whole != m_areas.end())
            m_areas.erase(whole);
    }
    m_bounds = bounds;
    m_hasBounds = true;
    m_areas.push_back({std::string(), bounds, kShellWholeViewAreaOptions});
}

bool TrackingAreaRegistry::addArea(const std::string& key, const ShellRect& rect)
{
    // A replaced area moves to the end of the list, so it then yields to the areas it overlaps.
    bool replaced = removeArea(key);
    m_areas.push_back({key, rect, kShellKeyedAreaOptions});
    return replaced;
}

bool TrackingAreaRegistry::removeArea(const std::string& key)
{
    auto it = std::find_if(m_areas.begin(), m_areas.end(), [&](const ShellTrackingArea& a) {
        return a.options == kShellKeyedAreaOptions && a.key == key;
    });
    if (it == m_areas.end())
        return false;
    m_areas.erase(it);
    return true;
}

std::optional<ShellRect> TrackingAreaRegistry::areaForKey(const std::string& key) const
{
    for (const ShellTrackingArea& a : m_areas)
        if (a.options == kShellKeyedAreaOptions && a.key == key)
            return a.rect;
    return std::nullopt;
}

void TrackingAreaRegistry::clear()
{
    m_areas.clear();
    m_bounds = ShellRect{};
    m_hasBounds = false;
}

std::vector<ShellTrackingArea> TrackingAreaRegistry::trackingAreas() const
{
    // The caller gets a copy, which later changes to the registry leave alone.
    return m_areas;
}

std::optional<ShellTrackingArea> TrackingAreaRegistry::keyedAreaAt(float x, float y) const
{
    for (const ShellTrackingArea& a : m_areas)
        if (!isWholeViewRect(a.rect) && a.rect.contains(x, y))
            return a;
    return std::nullopt;
}

} // namespace tavrin
