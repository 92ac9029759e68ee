#pragma once
// A single-shot timer that is a child of its owner, so it goes with the owner. QTimer::singleShot's own timers
// stay with Qt until they fire, even when their receiver is gone, and their functions are this module's code:
// one left at an unload would be called into unmapped memory when the application ends.
#include <QObject>
#include <QTimer>

#include <utility>

template <typename Function>
void pluginSingleShot(int milliseconds, QObject* owner, Function&& function)
{
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, f = std::forward<Function>(function)]() mutable {
        timer->deleteLater();
        f();
    });
    timer->start(milliseconds);
}
