/*
 * Supplies the fixed English texts of the Wren screen and turns a pair of dates into a short
 * relative time. The fixed texts hold no state, while relativeTime() builds its string from its
 * two arguments.
 */
#include "wren/WrenText.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace WrenText {

QString title()
{
    return u"Wren"_s;
}
QString history()
{
    return u"History"_s;
}
QString noChatsYet()
{
    return u"No chats yet"_s;
}
QString activeNow()
{
    return u"Active now"_s;
}
QString newConversation()
{
    return u"New conversation"_s;
}
QString conversation()
{
    return u"Conversation"_s;
}
QString deleteAction()
{
    return u"Delete"_s;
}
QString welcomeTitle()
{
    return u"Hey! I'm Wren"_s;
}
QString welcomeSubtitle()
{
    return u"Your AI assistant for freelancing"_s;
}
QString inputPlaceholder()
{
    return u"Ask Wren anything..."_s;
}

QString relativeTime(Date then, Date now)
{
    // Positive when `then` lies in the past; the sign is only used at the end to choose between
    // "in" and "ago".
    const double seconds = now.secondsSince(then);
    if (!std::isfinite(seconds))
        return {};
    const double magnitude = std::fabs(seconds);
    struct Unit
    {
        double seconds;
        const char16_t* one;
        const char16_t* many;
    };
    // Largest unit first; the count is whole units, as the platform's formatter shows them.
    static constexpr Unit units[] = {
        {365.0 * 86400, u"yr.", u"yr."}, {30.0 * 86400, u"mo.", u"mo."},
        {7.0 * 86400, u"wk.", u"wk."},   {86400, u"day", u"days"},
        {3600, u"hr.", u"hr."},          {60, u"min.", u"min."},
        {1, u"sec.", u"sec."},
    };
    long long count = 0;
    // Stays on seconds when the loop matches nothing, so a gap below one second reads "0 sec.
    // ago".
    const Unit* chosen = &units[std::size(units) - 1];
    for (const Unit& unit : units) {
        if (magnitude >= unit.seconds) {
            chosen = &unit;
            break;
        }
    }
    // Guarded: the magnitude is finite here and far below the range of long long for any date.
    count = static_cast<long long>(std::floor(std::min(magnitude / chosen->seconds, 1e12)));
    const QString amount =
        QString::number(count) + u' ' + QString::fromUtf16(count == 1 ? chosen->one : chosen->many);
    return seconds < 0 ? u"in "_s + amount : amount + u" ago"_s;
}

} // namespace WrenText
