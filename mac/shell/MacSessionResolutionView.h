#pragma once

#include "shell/ShellWidgets.h"

// Shown while the stored session is being resolved: the orb, a spinner and one caption.
class MacSessionResolutionView final : public BackdropPane
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacSessionResolutionView)

public:
    explicit MacSessionResolutionView(QWidget* parent = nullptr);
    ~MacSessionResolutionView() override;
};
