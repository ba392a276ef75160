#pragma once

class LayerView;
class QAbstractButton;

// The look the small dialogs share: the "Save" button, the band behind it, the top band and the
// background, from the theme.
namespace DialogStyle {

void apply(QAbstractButton *saveBtn, LayerView *saveBtnView, LayerView *topCustomView,
           LayerView *customViews);

} // namespace DialogStyle
