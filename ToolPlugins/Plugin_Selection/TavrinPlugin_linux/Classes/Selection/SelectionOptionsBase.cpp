#include "SelectionOptionsBase.h"

SelectionOptionsBase::SelectionOptionsBase(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // The bar lays its option views out on its resizes.
    setProperty("pluginOptionView", true);
}
