// libFuzzer target for the assistant's reply handling: the fuzzer's bytes choose the records,
// the reply and what the user changes while it is on its way, and the invariants of the
// property test must hold for every input.
#include "WrenPlanProperty.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WrenPlanProperty::Choices choices(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString broken = WrenPlanProperty::check(choices);
    // What the stores left for later goes now, so a long run does not grow.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(broken));
        std::abort();
    }
    return 0;
}
