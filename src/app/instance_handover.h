#pragma once

#include <QString>

#include "app/single_instance.h"

class QWidget;

namespace ks {

struct Dialogs;

// How long a later start waits for the running program to answer before it says that
// program does not respond. Generous: a program still loading a long conversation answers
// only once its window is up.
constexpr int kOwnerAnswerTimeoutMs = 5000;

// For a start that found the data folder's lock held and asked the running program to bring
// its window forward. True when this process should go on starting — the folder became free
// meanwhile, or the running program did not answer and the user chose to start anyway;
// false when it should end (exit code 0) without having written anything.
bool ContinueStartAfterAsking(SingleInstance::Answer answer, const Dialogs& dialogs,
                              const QString& dataFolder);

// Shows the window, un-minimised, raised and active; a modal dialog open over it is raised
// too, since that is where the user has to go on.
void BringWindowForward(QWidget& window);

}  // namespace ks
