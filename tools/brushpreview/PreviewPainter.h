#pragma once
// Paints one brush's preview with the engine as a client does: a temporary document of its own, the brush
// from the package, one stroke (over a base for erasers and blurs), one displayed frame read back.
#include <canvora/canvora.h>

#include <QImage>

#include <filesystem>
#include <string>

enum class PreviewKind {
    Paint,  // paints on nothing
    Eraser, // erases a light base
    Blur    // smears two coloured blocks
};

class PreviewPainter {
public:
    // workFolder holds the temporary documents; nativeContext is the current GL context.
    PreviewPainter(std::filesystem::path workFolder, void* nativeContext);

    // The preview of the package entry "<name>.bru", kPreviewSide square, premultiplied, top row first;
    // a null image, with the reason in Error(), when the brush cannot be painted or shows nothing.
    QImage Paint(const std::string& name, PreviewKind kind);
    const std::string& Error() const { return m_error; }

private:
    // The canvas stays open from Paint's start to its end; Close also removes the document.
    bool Open(const std::string& name);
    // Canvas pixels per preview pixel: big brushes and brushes that throw dabs off the line are painted
    // on a larger region shrunk into the preview.
    float ScaleFor(void* brush) const;
    void Close();
    void PaintBase(PreviewKind kind);
    void PaintStroke(void* brush, unsigned colour);
    void PaintLine(void* brush, unsigned colour, float x0, float y0, float x1, float y1, float pressure);
    // The displayed canvas region that the preview shows, scaled down to the preview's size.
    QImage Show();
    QImage Fail(const std::string& reason);

    std::filesystem::path m_workFolder;
    void* m_nativeContext;
    std::filesystem::path m_documentFolder;
    TRContext* m_canvas = nullptr;
    // Canvas pixels per preview pixel for the brush being painted.
    float m_scale = 1.0f;
    std::string m_error;
};
