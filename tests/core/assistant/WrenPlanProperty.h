#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// One generated case of the assistant's reply handling: stores full of near-twin names, a
// reply of every kind of tag and function call (repeated, malformed, run together, quoting
// the data the app sent, naming records changed since Send), run through the real parser and
// plan. The same generator serves the seeded test and the fuzz target.
namespace WrenPlanProperty {

// The choices a case is made of: the fuzzer's bytes, or bytes from a seed.
class Choices
{
public:
    explicit Choices(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {}
    static Choices seeded(std::uint32_t seed, int length = 512);

    // 0 to n - 1 (0 once the bytes run out).
    int below(int n);
    bool chance(int inEight = 4) { return below(8) < inEight; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N])
    {
        return items[below(int(N))];
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

// Runs one case and checks what must hold after it: only records the lookup rule names among
// the send-time records changed; every change was reported and every report is of a change;
// a card only for a record the reply made; no paid invoice changed; no blank name; the
// model's claim hidden when anything of the reply was not done; the data's own text acted on
// nothing. Empty when all held, else what broke, with the case.
QString check(Choices& choices);

} // namespace WrenPlanProperty
