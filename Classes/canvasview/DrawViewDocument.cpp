// Undo and redo, copying the active layer out, pasting and importing image files, the canvas background and
// the export of the whole picture.
#include "DrawView.h"

#include <memory>
#include <new>

using namespace cocos2d;

namespace {

// Decoders refuse larger images; nothing is allocated for them.
constexpr int kMaxImageSide = 16384;
// Passed to XRD_GetBackground as a zeroed buffer; afterUndo writes the terminator into the last
// byte, so a name keeps at most 511 characters.
constexpr size_t kBackgroundNameSize = 512;

CCNotificationCenter* centre()
{
    return CCNotificationCenter::sharedNotificationCenter();
}

// An image file's premultiplied RGBA pixels, or null with the sizes untouched in the result.
struct ImageData {
    // Null means the read failed. onPaste and importImage test this pointer, not the sizes.
    std::unique_ptr<unsigned char[]> pixels;
    int width = 0;
    int height = 0;
};

// Decodes in two passes: the first call passes no buffer and yields only the size, the second
// fills a buffer allocated for that size. Any failure returns the empty image.
ImageData readImage(const char* path, bool isResource)
{
    ImageData image;
    if (!path)
        return image;
    int w = 0, h = 0;
    // Checking before multiplying bounds the byte count: 16384 x 16384 x 4 is 1 GiB, which fits
    // size_t even on a 32-bit build.
    if (XRD_GetImageInfo(path, isResource ? 1 : 0, &w, &h, nullptr, 1) != 0 || w <= 0 || h <= 0 ||
        w > kMaxImageSide || h > kMaxImageSide)
        return image;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    // With nothrow, a large image that memory cannot hold ends as a failed read instead of an
    // exception.
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[bytes]);
    if (!pixels)
        return image;
    int rw = w, rh = h;
    // A second size that differs from the first discards the pixels, so width and height in a
    // result describe its buffer.
    if (XRD_GetImageInfo(path, isResource ? 1 : 0, &rw, &rh, pixels.get(), 1) != 0 || rw != w || rh != h)
        return image;
    image.pixels = std::move(pixels);
    image.width = w;
    image.height = h;
    return image;
}

} // namespace

// Shared tail of onUndo and onRedo: a step may have changed the active layer or the background, so
// the cached copies of both are read again.
void DrawView::afterUndo()
{
    redraw();
    if (m_controllerShown) {
        Transform_EnableShowController(false);
        Transform_EnableShowController(true);
    }
    refreshActiveLayer();
    char name[kBackgroundNameSize] = {};
    if (XRD_GetBackground(m_canvas, name) != 0)
        return;
    name[kBackgroundNameSize - 1] = '\0';
    // Most steps leave the background alone; comparing with the cached name keeps them from
    // posting a notification.
    if (m_backgroundName != name) {
        m_backgroundName = name;
        centre()->postNotification("notificationSetBackgroundCell", CCString::create(m_backgroundName));
    }
}

void DrawView::onUndo()
{
    redraw();
    if (!m_canvas)
        return;
    XRD_UndoStroke(m_canvas);
    afterUndo();
}

void DrawView::onRedo()
{
    redraw();
    if (!m_canvas)
        return;
    XRD_RedoStroke(m_canvas);
    afterUndo();
}

int DrawView::onCopy(unsigned char* buffer, int* width, int* height)
{
    if (!m_canvas)
        return -1;
    return XRD_Layer_CopyToImageBuf(m_canvas, XRD_Layer_GetActive(m_canvas), buffer, width, height);
}

// The file is decoded before a layer is added, so an unreadable one leaves the document as it was.
// Returns 0, or -1 on failure.
int DrawView::onPaste(const char* path)
{
    redraw();
    if (!m_canvas)
        return -1;
    const ImageData image = readImage(path, false);
    if (!image.pixels)
        return -1;
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    // The insert position below is computed from m_activeOrder, which may be stale until this
    // call.
    refreshActiveLayer();
    const int layer = XRD_Layer_Add2(m_canvas, m_activeOrder + 1, 0);
    if (layer < 0)
        return -1;
    // Centres the image in the visible part of the canvas: with x = 100, w = 800 and an image 200
    // wide, the left edge is 100 - 100 + 400 = 400 and the middle 500, that of the view.
    XRD_LayerPaint_ImportImageData(m_canvas, layer, image.pixels.get(), image.width, image.height,
                                   x - image.width / 2 + w / 2, y - image.height / 2 + h / 2);
    refreshActiveLayer();
    centre()->postNotification("notificationTableViewAddLayer");
    return 0;
}

// Unlike onPaste, this adds the layer and its pixels in one engine call and can read a bundled
// resource.
void DrawView::importImage(const char* path, bool isResource, bool atDropPoint)
{
    redraw();
    if (!m_canvas)
        return;
    const ImageData image = readImage(path, isResource);
    if (!image.pixels)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    XRD_GetPos(m_canvas, &x, &y, &w, &h);
    const int active = XRD_Layer_GetActive(m_canvas);
    // Just above the active layer: the position names the layer the new one goes below.
    const int position = active >= 0 ? XRD_Layer_GetOrder(m_canvas, active) + 1 : XRD_Layer_GetCount(m_canvas);
    int left = x - image.width / 2 + w / 2, top = y - image.height / 2 + h / 2;
    // The drop point is whatever m_touchPoint holds, so dragInMousePosition has to run first. The
    // image is centred on it.
    if (atDropPoint) {
        const CCPoint p = ConvertCocos2dxToCanvas(m_touchPoint);
        left = truncated(p.x) - image.width / 2;
        top = truncated(p.y) - image.height / 2;
    }
    XRD_Layer_Add_ImageData(m_canvas, position, image.pixels.get(), image.width, image.height, left, top);
    refreshActiveLayer();
    centre()->postNotification("notificationTableViewAddLayer");
}

int DrawView::setBackgroundImage(const char* name, bool isResource, bool tile)
{
    redraw();
    if (!m_canvas || !name)
        return -1;
    if (XRD_SetBackground(m_canvas, name, isResource ? 1 : 0, tile ? 1 : 0) != 0)
        return -1;
    // Stored only after the engine accepted the image, so afterUndo compares against a background
    // that was really set.
    m_backgroundName = name;
    centre()->postNotification("notificationSetBackgroundCell", CCString::create(m_backgroundName));
    return 0;
}

int DrawView::setBackgroundRatio(float ratio, bool record)
{
    redraw();
    return m_canvas ? XRD_SetBackgroundRatio(m_canvas, ratio, record ? 1 : 0) : -1;
}

float DrawView::getBackgroundRatio()
{
    return m_canvas ? XRD_GetBackgroundRatio(m_canvas) : 0.f;
}

// The returned path points into m_workingPath and is valid only while that string is unchanged. It
// is set even when the export fails, but not without a canvas.
int DrawView::saveImage(unsigned char* buffer, int* width, int* height, const char** path)
{
    if (!m_canvas)
        return -1;
    const int result = XRD_ExportAllToImageBuf(m_canvas, buffer, width, height);
    if (path)
        *path = m_workingPath.c_str();
    return result;
}
