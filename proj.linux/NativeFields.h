#pragma once

class QWidget;

// The native widgets the scene asks for: edit boxes become line edits over the GL view, and the scene's message
// boxes become warnings on the main window that do not wait for the answer.
void installNativeFields(QWidget* glView);
void removeNativeFields();
