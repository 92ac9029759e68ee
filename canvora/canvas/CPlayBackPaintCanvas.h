// A canvas that replays the event log of a recorded document, event by event, into its own document (the
// target) through the ordinary canvas operations: the target records the replay as it goes, so whenever the
// replay stops it holds the picture of that moment and can be edited from there. The recording is only
// read: the store is opened on a private copy of it, removed again when the canvas goes. Main thread only.
// It builds on the ordinary canvas (CPaintCanvas) and the store alone.
#pragma once

#include "CPaintCanvas.h"

#include <climits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CDatabase;
class CPaintLayer;
class CRecordingReader;

class CPlayBackPaintCanvas : public CPaintCanvas {
public:
    // Throws CanvasOpenError when either document cannot be opened, or when both paths name one file.
    CPlayBackPaintCanvas(const char* targetPath, const char* recordedPath, XR_RECT viewRect,
                         int (*refreshCallback)(int, int));
    ~CPlayBackPaintCanvas() override;

    // -1 when every event has been replayed, otherwise the index of the last replayed event.
    int PlayBackNextEvent(bool live);
    // Replays (live off) up to index; backwards, from an empty target. The index reached.
    int PlayBackSeekTo(int index);
    // Starts over from an empty target; the index after the restart.
    int PlayAgain();
    // Reports the view and the playback brush, ends a stroke left open and switches the mask operation off.
    int Edit(int* x, int* y, int* width, int* height, char* brushName, float* settings);

    int GetRecordMaxStroke();
    int GetRecordMaxEventIndex() const { return m_nRecordLastEvent; }
    int GetPlayEventIndex() const { return m_nPlayEventIndex; }

private:
    // What a stroke bracket (begin .. end) of the recording holds, read ahead from its begin event.
    struct BracketInfo {
        bool points = false;
        bool import = false;
        bool clear = false;
        // No end follows before the next begin or the end of the recording.
        bool unterminated = false;
        // The first event after the begin that is not a stroke point; 0 when the recording ends first.
        int afterPoints = 0;
    };
    // How the open bracket is being replayed.
    enum class Bracket { None, Live, Copied, Passive };

    // Empties the target (layers, rows, cells, events, counters) and adds its first layer.
    void StartFromEmptyTarget();
    void AddFirstLayer();
    // The recording's first event after index, past missing indexes; false when there is none.
    bool ReadEventAfter(int index, EVENT_INFO& event);
    int ProcessEvent(bool live);
    // Finds the events in (from, to] whose effect a later event of the stretch replaces whole.
    void PlanOverwrittenEvents(int from, int to);
    // The last background and ratio events of (from, to], INT_MIN for none.
    void FindLastBackgroundAndRatio(int from, int to);
    bool PassedOver(const EVENT_INFO& event) const;
    // Replays, oldest first, the events of the seek that event was to replace.
    void ReplayReplaced(const EVENT_INFO& event);
    int Replay(const EVENT_INFO& event, bool live);
    // The replay of one class of events each (Replay dispatches by class); the stroke id, or -1 when the
    // event could not be replayed.
    int ReplayBrushEvent(const EVENT_INFO& event);
    int ReplayStrokePoint(const EVENT_INFO& event);
    int ReplayStrokeEnd(const EVENT_INFO& event);
    int ReplayBackground(const EVENT_INFO& event);
    int ReplayMaskOperation(const EVENT_INFO& event);
    // Adding, copying, deleting, reordering and converting layers, and making the mask.
    int ReplayLayerListEvent(const EVENT_INFO& event);
    // A layer's activity, visibility, offset, alpha, clearing and limit rect.
    int ReplayLayerStateEvent(const EVENT_INFO& event);
    int ReplayTextLook(const EVENT_INFO& event);
    int ReplayTextFormat(const EVENT_INFO& event);
    int ReplayFilterChain(const EVENT_INFO& event);
    // An image import outside any bracket.
    int ReplayLoneImport(const EVENT_INFO& event);
    int ReplayStrokeBegin(const EVENT_INFO& event, bool live);
    BracketInfo AnalyseBracket(const EVENT_INFO& begin);
    // The plug-in event right after the engine bracket starting at first (with the mask switches around it)
    // when a registered plug-in will replay it; 0 otherwise.
    int PluginActionAfter(const EVENT_INFO& first);
    // Passes over the recorded bracket from first up to the plug-in event, holding it for that event.
    void HoldForPlugin(int first, int plugin);
    // Hands the event to its plug-in; when the plug-in recorded nothing (it refused the event), the held
    // bracket is replayed as recorded, so the action's pixels stay. Whether a plug-in took the event.
    bool PlayPluginKeepingPixels(const EVENT_INFO& event, bool live);
    // Opens a bracket in the target on the layer and copies the recording's cells of recordedStroke into it.
    bool OpenCopiedBracket(const EVENT_INFO& begin, int layerID, bool copyCells, bool movesView);
    // The number of cells copied; bounds gets their extent in cells (left, top, right, bottom inclusive).
    int CopyRecordedCells(CPaintLayer* layer, int recordedStroke, XR_RECT& bounds);
    // Ends the open bracket as its kind requires.
    void CloseBracket();
    // Moves the view to a stroke whose cells span (left, top) to (width, height) inclusive.
    void StrokeRequireMoving(const XR_RECT& cells);
    void Wait();
    void ReleasePlayBrush();
    void SetPlayBrushName(const std::string& name);
    int RefreshOf(int layerID);

    void* m_pPlayBrush = nullptr;
    char m_szPlayBrushName[512];
    float m_fPlaySettings[5];
    int m_nPlayEventIndex = 0;
    int m_nRecordLastEvent = 0;
    // Live replay reads every point; otherwise the points of a stroke shown from its cells are passed over.
    bool m_bLiveReplay = false;
    std::unique_ptr<CDatabase> m_pRecordDatabase;
    std::unique_ptr<CRecordingReader> m_pRecordEvents;
    std::string m_strRecordCopy;
    XR_RECT m_rcOpenView;

    // A seek's plan over (m_nSeekFrom, m_nSeekTo]: the last background and ratio events (INT_MIN for none;
    // the earlier ones are passed over), the text-look events passed over and the other events replayed,
    // each in order, and for a text-look event that replaces some, those it replaces (replayed after all
    // when it fails).
    int m_nSeekFrom = 0;
    int m_nSeekTo = 0;
    int m_nLastBackground = INT_MIN;
    int m_nLastRatio = INT_MIN;
    std::vector<int> m_vecOverwritten;
    std::vector<int> m_vecKept;
    std::unordered_map<int, std::vector<int>> m_mapReplaces;
    // Inside a seek: whether layers wait for the refresh at its end, and the view it has moved to.
    bool m_bSeeking = false;
    bool m_bSeekRefresh = false;
    bool m_bSeekViewMoved = false;
    XR_RECT m_rcSeekView{0, 0, 0, 0};
    // Whether the last replayed background, ratio or text-look event changed what it sets.
    bool m_bTookEffect = false;

    // The recorded bracket passed over for the plug-in event m_nHeldFor, from m_nHeldFrom; 0 for none.
    int m_nHeldFrom = 0;
    int m_nHeldFor = 0;
    bool m_bReplayingHeld = false;

    Bracket m_eBracket = Bracket::None;
    int m_nBracketLayer = -1;
    bool m_bBracketInPlace = false;
    bool m_bBracketMovesLayer = false;
};
