#include "SelectionBaseView.h"

SelectionBaseView::SelectionBaseView(QWidget* parent) : PluginToolView(parent) {}
