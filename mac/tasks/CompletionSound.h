#pragma once

#include <memory>

// The short "Pop" a task makes when it is completed. Behind an interface so tests count the
// plays and machines without an audio device stay silent.
class CompletionSound
{
public:
    virtual ~CompletionSound();
    virtual void playPop() = 0;

    // Qt Multimedia on the default output; silent when there is none.
    static std::unique_ptr<CompletionSound> makeDefault();
};

class SilentCompletionSound final : public CompletionSound
{
public:
    void playPop() override {}
};
