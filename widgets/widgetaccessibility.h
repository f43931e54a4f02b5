#pragma once

class SpeedWidget;

// The gauge and the start button are painted, so assistive technology sees
// nothing in them by itself. These hook them up: the first gauge or button
// constructed installs the accessibility factory (once per process).
void installWidgetAccessibility();

// Tells listening assistive technology that the gauge shows a new value
// (and, when the mode changed, a new name).
void notifyGaugeChanged(SpeedWidget *gauge, bool nameChanged);
