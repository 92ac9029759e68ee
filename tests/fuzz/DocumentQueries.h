// What the interface asks of an open document, every answer checked against the bounds the interface states.
#pragma once

#include <canvora/canvora.h>

namespace fuzzsupport {

// The size, the event index, every layer's type, place, opacity, bounds, text and filters.
void QueryDocument(TRContext* h);

// Opens path as the canvas view does (a 1024-pixel view over a 1024-pixel canvas); null when refused.
TRContext* OpenDocument(const char* path);

// Closes a document or playback handle without the seconds a store retries writes its file refuses (a damaged
// file refuses them for good; the retry is the store's design, not what an input is fuzzed for).
void CloseDocument(TRContext* h, bool playback = false);

// Registers two tool plug-ins named as the application's are ("Selection", "DrawGraphic"), so the plug-in
// events a document holds reach a plug-in on undo, redo and replay: each takes every event; replayed, it records
// the event again, as the application's plug-ins do having made the action anew.
void RegisterPlugins(TRContext* h);

}  // namespace fuzzsupport
