/*
 * Scans the shared registry's tracking areas, passing over whole-view ones, and stops at the first
 * that contains the point.
 */
#include "InUnresponsiveArea.h"

#include "TrackingAreaRegistry.h"

bool InUnresponsiveArea(float x, float y)
{
    const tavrin::TrackingAreaRegistry& registry = tavrin::TrackingAreaRegistry::sharedRegistry();
    for (const tavrin::ShellTrackingArea& area : registry.trackingAreas())
        if (!registry.isWholeViewRect(area.rect) && area.rect.contains(x, y))
            return true;
    return false;
}
