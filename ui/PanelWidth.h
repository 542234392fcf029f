#pragma once

class QDockWidget;
class QScrollArea;
class QWidget;

// Gives a panel shown in a scroll area of a dock, and its labels, the size their content needs
// (never below what the form gives), and widens the dock to hold it beside a vertical scroll bar.
void fitDockToPanel(QDockWidget* dock, QScrollArea* scroll, QWidget* panel);
