// The canvas's side of the background: the setters that log events 12 and 14, the getters, and the restore
// from the newest of those events when a document opens.
#include "CPaintCanvas.h"

#include "CDatabase.h"
#include "CMovingBackgroundTexture.h"

#include <cmath>
#include <cstring>

void CPaintCanvas::RestoreBackground()
{
    m_pMovingBackgroundTexture = std::make_unique<CMovingBackgroundTexture>(m_nCanvasWidth, m_nCanvasHeight, m_rcView);
    CMovingBackgroundTexture& background = *m_pMovingBackgroundTexture;
    // A document without events has chosen no background: nothing to look up.
    if (m_nMaxEventIndex <= 0) {
        background.SetBackgroundSavedRatio(background.GetBackgroundRaito());
        return;
    }
    EVENT_INFO event;
    // A ratio the document should not hold is left at 1.0 rather than divided by.
    if (m_pDatabase->GetMaxEventFromClass(event, EVENT_BACKGROUND_RATIO, -1, -1) == 0)
        background.SetBackgroundRatio(event.Para2);
    EVENT_INFO image;
    if (m_pDatabase->GetMaxEventFromClass(image, EVENT_BACKGROUND, -1, -1) == 0)
        background.SetBackground(image.FileName, image.Para2 != 0.0f, image.Para3 != 0.0f);
    background.SetBackgroundSavedRatio(background.GetBackgroundRaito());
}

int CPaintCanvas::SetBackground(const char* name, int isNamedResource, int tile, bool record)
{
    CMovingBackgroundTexture& background = *m_pMovingBackgroundTexture;
    const std::string oldName = background.GetName();
    const bool oldNamed = background.IsNamedResource(), oldTile = background.IsTiled();
    const std::string newName = name ? name : "";
    // An image that cannot be read changes nothing and is not logged: the log must replay what was shown.
    if (background.SetBackground(newName, isNamedResource != 0, tile != 0) != 0)
        return -1;
    if (record && m_bRecord) {
        EVENT_INFO event;
        event.EventClass = EVENT_BACKGROUND;
        event.FileName = newName;
        event.Para2 = float(isNamedResource);
        event.Para3 = float(tile);
        event.FileNameFrom = oldName;
        event.Para5 = oldNamed ? 1.0f : 0.0f;
        event.Para6 = oldTile ? 1.0f : 0.0f;
        WriteEvent(event, true);
    }
    return 0;
}

int CPaintCanvas::GetBackground(char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return 0;
    const std::string& stored = m_pMovingBackgroundTexture->GetName();
    const std::string name = stored.empty() ? "null" : stored;
    const size_t length = std::min(name.size(), capacity - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return 0;
}

int CPaintCanvas::SetBackgroundRatio(float ratio, bool record)
{
    CMovingBackgroundTexture& background = *m_pMovingBackgroundTexture;
    if (background.SetBackgroundRatio(ratio) != 0)
        return -1;
    if (record && m_bRecord) {
        EVENT_INFO event;
        event.EventClass = EVENT_BACKGROUND_RATIO;
        // The ratio as the background took it (clamped to its range).
        event.Para2 = background.GetBackgroundRaito();
        event.Para3 = background.GetBackgroundSavedRatio();
        WriteEvent(event, true);
        background.SetBackgroundSavedRatio(background.GetBackgroundRaito());
    }
    return 0;
}

float CPaintCanvas::GetBackgroundRatio() { return m_pMovingBackgroundTexture->GetBackgroundRaito(); }
