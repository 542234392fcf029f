#pragma once

class QDockWidget;
class QScrollArea;
class QWidget;

// Widens a panel shown in a scroll area of a dock, and its labels, to the width their texts
// need (never below what the form gives), and the dock to hold it beside a vertical scroll bar.
void fitDockToPanel(QDockWidget* dock, QScrollArea* scroll, QWidget* panel);
