/*
 * Holds the fixed wording of the chat and the step keys that order it. OnboardingModel walks
 * keys() by index, gets each line from question(), and ends with closeText(), which builds the
 * summary from the stored answers.
 */
#include "onboarding/OnboardingText.h"

#include "onboarding/OnboardingParsing.h"

using namespace Qt::StringLiterals;

namespace OnboardingText {

// The position in this list is the step number, and the strings are matched in question() and in
// OnboardingModel::afterAnswer(), so a new key needs a branch in both. The static list lets
// callers hold the reference across waits.
const QStringList& keys()
{
    static const QStringList list{u"name"_s, u"trade"_s, u"earnings"_s, u"goal"_s, u"growth"_s};
    return list;
}

const QStringList& growthChips()
{
    static const QStringList list{u"more clients"_s, u"higher rates"_s, u"more free time"_s,
                                  u"less admin"_s};
    return list;
}

QString opener()
{
    // Adjacent literals are joined as they stand, so each piece needs its trailing space or two
    // words would run together.
    return u"hey, I'm Wren, your co-pilot. before we dive in, mind if I ask you a few quick "
           u"things? the more I know about you, the more useful I can actually be."_s;
}

QString question(const QString& key, const QString& name)
{
    if (key == u"name")
        return u"first up, what should I call you?"_s;
    if (key == u"trade")
        return u"nice to meet you, "_s + name + u". so, what do you do?"_s;
    if (key == u"earnings")
        return u"got it. now the slightly nosy one. roughly what are you earning a year right "
               u"now? a ballpark's fine. it just means I can talk in real numbers instead of "
               u"guesses."_s;
    if (key == u"goal")
        return u"love it. and where do you want that number to be? give me the figure that "
               u"would feel like you'd properly made it."_s;
    if (key == u"growth")
        return u"last one, promise. if I could fix one thing for you right now, what would "
               u"move the needle most: more clients, higher rates, more free time, or less "
               u"admin chaos?"_s;
    return {};
}

QString reAsk()
{
    return u"no stress, just a rough number is perfect. something like 40k, or 45,000."_s;
}

QString placeholder()
{
    return u"type your answer…"_s;
}
QString finishLabel()
{
    return u"let's go"_s;
}
QString savingLabel()
{
    return u"one sec…"_s;
}

// Answers go in as typed, so they must read well mid-sentence. Earnings of 45000 and a goal of
// 80000 with "£" give "about £45k a year right now, heading for £80k".
QString closeText(const OnboardingParsing::Answers& answers, const QString& currencySymbol)
{
    QString text = u"here's what I've got, "_s + answers.name + u": "_s + answers.trade + u", "_s;
    if (answers.earnings > 0)
        text += u"about "_s + OnboardingParsing::money(answers.earnings, currencySymbol)
                + u" a year right now"_s;
    else
        text += u"just starting out"_s;
    text += u", heading for "_s + OnboardingParsing::money(answers.goal, currencySymbol)
            + u". the fastest lever for you is "_s + answers.growth
            + u". from here, that's my job. I'll keep that number in view and flag what needs "
              u"your attention, so you can get on with the work. let's get into it."_s;
    return text;
}

} // namespace OnboardingText
