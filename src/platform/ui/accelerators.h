// The program's accelerator table: keys bound to command ids.
#pragma once

#include <QKeySequence>
#include <QList>
#include <vector>

namespace tw::ui {

struct Accelerator {
    int id;
    QList<QKeySequence> keys;
};

const std::vector<Accelerator>& ProgramAccelerators();

}  // namespace tw::ui
