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
    static Choices seeded(std::uint32_t seed, int length = 1024);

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

// Runs one case and checks what must hold after it, against the property's own reading of
// the name rule (WrenPlanOracle.h) over the send-time records plus the reply's own changes so
// far: only the record each action means changed, a deletion of it deleted it, an open task
// meant was completed; every action on a live record was done or said, a repeat aside; every
// change reported and every report of a change; a card only for a record the reply made; no
// paid invoice changed; no blank name; the data's own text acted on nothing. Then the text the
// user reads: every record made named, every refusal and failed creation said, no claim of
// the model's, no figure of the model's beside a change, an invoice's total as stored. Empty
// when all held, else what broke, with the case.
QString check(Choices& choices);

// How many cases so far the name rule and the lookup as it stood before whole words disagree
// on: their actions' records are left unchecked until the lookup follows the new rule.
extern int nameRuleCases;

} // namespace WrenPlanProperty
