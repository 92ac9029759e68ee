// The base of every layer of a canvas: its row of the document's Layer table (written back whenever a
// property changes), the view rect it draws for, a 256 x 256 thumbnail target, its image filter chain, the
// previews used while dragging or transforming, the selection mask it consults and the refresh status that
// the canvas's progressive refresh reads. Main (GL) thread only, except m_nStatus.
#pragma once

#include <canvora/canvora.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

class CDatabase;
class CDisplayTexture;
class CImageFilter;
class CSelectionLayer;
struct STROKE_POS;
struct stroke_cmp;
struct _structAlgorithmItem;

// Touched cells of one stroke point, keyed by stroke id and position; the values are not used.
using STROKE_POS_MAP = std::map<STROKE_POS, void*, stroke_cmp>;

// The (what, arg) pairs the client's refresh callback receives (see TR_REFRESH_CALLBACK).
struct REFRESH_NOTICE {
    int what;
    int arg;
};
// Caller's thread: all layers refreshed, the active layer cleared, or a frame buffer refresh asked.
constexpr REFRESH_NOTICE REFRESH_NOTICE_ALL_DONE{1, 0};
// A refresh worker: its queue reached a multiple of REFRESH_BATCH cells.
constexpr REFRESH_NOTICE REFRESH_NOTICE_BATCH_QUEUED{0, 2};
// A refresh worker: it queued its last cell and is ending.
constexpr REFRESH_NOTICE REFRESH_NOTICE_WORKER_ENDING{0, 100};
// Caller's thread: one layer finished refreshing.
constexpr REFRESH_NOTICE REFRESH_NOTICE_LAYER_DONE{2, 2};

using LAYER_REFRESH_CALLBACK = int (*)(int layerID, REFRESH_NOTICE notice, void* user);

// Refresh status values of m_nStatus.
constexpr int LAYER_NEED_REFRESH = 0;
constexpr int LAYER_REFRESHING = 1;
constexpr int LAYER_REFRESHED = 4;
// What UpdateInfoToTexture returns when the layer has just finished.
constexpr int LAYER_JUST_FINISHED = 5;

class CVirtualLayer {
public:
    // nothingStored: the id was just given out above every stored one, so the document holds nothing of it to
    // read back (a new layer's look-ups would only wait on the store to find nothing).
    CVirtualLayer(const tr_layer_info* row, XR_RECT viewRect, CDatabase* db, LAYER_REFRESH_CALLBACK callback,
                  void* user, bool nothingStored = false);
    CVirtualLayer(const CVirtualLayer&) = delete;
    CVirtualLayer& operator=(const CVirtualLayer&) = delete;
    virtual ~CVirtualLayer();

    virtual XR_RECT GetBoundRect() = 0;
    virtual bool SetRecord(bool record);
    virtual int Clear(CDisplayTexture* display, int strokeID) = 0;
    virtual XR_RECT GetViewPos();
    virtual void SetViewPos(XR_RECT rect);
    virtual int GetLayerID();
    virtual void SetActive(bool active);
    virtual bool bActived();
    virtual void SetOrderPara(double order);
    virtual double GetOrderPara();
    virtual void SetVisible(bool visible);
    virtual bool bVisible();
    virtual void SetAlpha(int alpha, bool commit);
    virtual int GetAlpha();
    virtual int GetLastSavedAlpha();
    virtual void SetMethodToCombine(int method);
    virtual int GetMothodToCombine();
    virtual void MoveOffsetPos(int x, int y);
    virtual void GetOffsetPos(int& x, int& y);
    virtual void GetThumbSize(int& width, int& height);
    virtual int GetThumbBuffer(unsigned char* rgba);
    virtual void SetNeedRefresh();
    virtual int StartRefresh(bool unused);
    virtual int UpdateInfoToTexture(CDisplayTexture* display, bool unused);
    virtual int DrawingTempSignToTexture(CDisplayTexture* display);
    virtual int PostCancelRefreshing();
    virtual int CancelRefreshing();
    virtual int WaitForRefreshed(CDisplayTexture* display);
    virtual int RefreshInThread();
    virtual int GetStatus();
    virtual int GetLayerType();
    virtual XR_RECT GetLayerLimited();
    virtual void SetLayerLimited(XR_RECT rect);
    virtual int ApplyTransform(CDisplayTexture* display, TRAffineTransform& transform, int strokeID);
    // Draws the cells changed since they were last drawn into the targets. Run before anything that reads the
    // targets or changes how the layer draws (opacity, visibility, filters, offset, view, refresh state).
    virtual void BringInChangedCells() {}

    int SaveLayerInfo();

    int GetImageFiltersCount() const { return int(m_vecImageFilters.size()); }
    int AddImageFilter(const std::string& name);
    int RemoveImageFilter(int index);
    std::string GetFilterName(int index) const;
    int SetFilterParam(int index, int param, VARIABLE_VALUE value, bool commit);
    VARIABLE_VALUE GetFilterParam(int index, int param) const;
    // The chain's current text form.
    std::string GetImgFiltersSerialString() const;
    std::string GetLastSavedImgFiltersSerialString() const { return m_strLastSavedFilters; }
    // Brings the chain one step towards the text: parameters when the lengths agree, else one filter inserted
    // or removed at the first position where the two differ. -1, and no change, for text that is not a chain.
    int SetImageFiltersFromSerialString(const std::string& text);

    int PreviewMovingOffset(int x, int y);
    int GetPreviewMovingOffset(int& x, int& y) const;
    int PreviewMovingTransform(const TRAffineTransform& transform);
    int GetPreviewMovingTransform(TRAffineTransform& transform) const;
    int CancelPreviewTransform();
    int SetMask(CSelectionLayer* mask);
    CSelectionLayer* GetMask() const { return m_pSelectionLayer; }

protected:
    // True when the step inserted or removed a filter.
    bool StepChainTowards(const std::vector<_structAlgorithmItem>& records);
    // The newest recorded chain of this layer, all of its filters.
    void RestoreRecordedChain();

    // The filter every cell of this layer is drawn through: the chain's first, or null for the default.
    CImageFilter* DisplayFilter() const { return m_vecImageFilters.empty() ? nullptr : m_vecImageFilters.front(); }

    CDatabase* m_pDatabase;
    int layerID;
    int layerType;
    double dOrder;
    // The column bVisible; renamed because the virtual bVisible() takes the name.
    int bVisibleFlag;
    int nOffsetX;
    int nOffsetY;
    int nAlpha;
    int nMethod;
    int bActive;
    int m_nLastSavedAlpha;
    int nLeft;
    int nTop;
    int nWidth;
    int nHeight;
    bool m_bRecord;
    CDisplayTexture* m_pThumbTexture;
    XR_RECT m_rcView;
    XR_RECT m_rcTargetView;
    LAYER_REFRESH_CALLBACK m_pfnRefreshCallback;
    void* m_pCallbackUser;
    std::atomic<int> m_nStatus;
    std::vector<CImageFilter*> m_vecImageFilters;
    std::string m_strLastSavedFilters;
    bool m_bPreviewOffset;
    trpoint m_ptPreviewOffset;
    bool m_bPreviewTransform;
    TRAffineTransform m_tfPreview;
    CSelectionLayer* m_pSelectionLayer;
};
