#pragma once
// The main window's command actions: each reaches one window slot, which arrives with the
// command it runs. Until then its action is greyed, so nothing pretends to work.

#include <vector>

class QWidget;

struct CommandAction
{
    const char* action; // object name in the main window's form
    const char* slot;   // window slot the action's triggered signal reaches
};

// Every command action of the form.
const std::vector<CommandAction>& commandActions();

// Disables each command action whose slot the window does not have; returns how many.
int disableUnbuiltCommands(QWidget* window);
