// The application's GL context, handed to the engine so that it draws where the scene does.
#include "ShellBridgeHost.h"

#include <QOpenGLContext>
#include <QPointer>
#include <QSurfaceFormat>

namespace {
QPointer<QOpenGLContext> s_context;
QSurfaceFormat s_format;
} // namespace

void setShellGLContext(QOpenGLContext* context)
{
    s_context = context;
    if (context)
        s_format = context->format();
}

void* GetCGLContextObject(void** pixelFormat)
{
    QOpenGLContext* context = s_context.data();
    if (pixelFormat)
        *pixelFormat = context ? &s_format : nullptr;
    return context;
}
