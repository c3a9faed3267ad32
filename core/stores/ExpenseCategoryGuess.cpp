/*
 * Matches the merchant and description of a statement line against ordered keyword lists and
 * answers with the category of the first list that hits, or with none. The two texts are joined
 * and lower-cased once, then the lists are walked from first to last. Long keywords match as plain
 * substrings, while those of three characters or fewer go through a stricter check on the
 * characters around them. Nothing is kept between calls except the keyword table, which is built
 * on the first one.
 */
#include "stores/ExpenseCategoryGuess.h"

#include <QStringView>

#include <QList>
#include <array>

namespace {

using Category = Expense::ExpenseCategory;

// The views point into string literals, which live as long as the program. A keyword taken from a
// temporary QString would dangle.
struct KeywordList
{
    Category category;
    QList<QStringView> keywords;
};

// Tried in this order; the first list with a keyword anywhere in the text wins, so a text with
// words of two lists gets the earlier one. Keywords are lower-case substrings: "bp ", "o2 " and
// "sky " keep their trailing space so longer words do not hit, and short ones (see below) must
// stand as words of their own.
const std::array<KeywordList, 8>& keywordLists()
{
    // The order settles overlaps: "amazon web services" hits "amazon web" here and is software,
    // while "amazon marketplace" falls through to "amazon" in the office list. A broad keyword
    // therefore belongs in a later list than the narrower ones containing it.
    static const std::array<KeywordList, 8> lists{{
        {Category::software, {u"adobe",        u"figma",
                              u"notion",       u"slack",
                              u"github",       u"dropbox",
                              u"zoom",         u"canva",
                              u"openai",       u"anthropic",
                              u"amazon web",   u"microsoft",
                              u"office 365",   u"google workspace",
                              u"icloud",       u"squarespace",
                              u"godaddy",      u"namecheap",
                              u"linkedin",     u"replit",
                              u"splice",       u"vercel",
                              u"netlify",      u"supabase",
                              u"cloudflare",   u"digitalocean",
                              u"heroku",       u"cursor",
                              u"jetbrains",    u"midjourney",
                              u"elevenlabs",   u"framer",
                              u"webflow",      u"wix",
                              u"shopify",      u"1password",
                              u"grammarly",    u"loom",
                              u"calendly",     u"typeform",
                              u"airtable",     u"asana",
                              u"trello",       u"setapp",
                              u"subscription", u"aws.amazon.co",
                              u"paddle.net"}},
        {Category::travel, {u"trainline",  u"national rail",
                            u"tfl",        u"transport for london",
                            u"uber",       u"bolt",
                            u"lyft",       u"easyjet",
                            u"ryanair",    u"british airways",
                            u"taxi",       u"addison lee",
                            u"ncp",        u"parking",
                            u"bp ",        u"shell",
                            u"esso",       u"texaco",
                            u"petrol",     u"fuel",
                            u"citymapper", u"trainpal",
                            u"gatwick",    u"heathrow",
                            u"stansted",   u"greater anglia",
                            u"avanti",     u"lner",
                            u"gwr",        u"megabus",
                            u"zipcar",     u"premier inn",
                            u"travelodge", u"hilton",
                            u"airbnb",     u"booking.com"}},
        {Category::utilities,
         {u"british gas", u"edf", u"octopus energy", u"e.on", u"thames water", u"virgin media",
          u"plusnet", u"vodafone", u"o2 ", u"broadband", u"giffgaff", u"scottish power",
          u"ovo energy", u"sky ", u"bt group", u"ee limited"}},
        {Category::marketing,
         {u"facebook", u"instagram", u"google ads", u"mailchimp", u"tiktok", u"x corp",
          u"twitter"}},
        {Category::insurance,
         {u"aviva", u"axa", u"hiscox", u"simply business", u"admiral", u"direct line",
          u"insurance"}},
        {Category::professional,
         {u"solicitor", u"accountant", u"xero", u"quickbooks", u"freeagent", u"companies house",
          u"legal", u"notary"}},
        {Category::equipment,
         {u"apple store", u"currys", u"pc world", u"dell", u"lenovo", u"best buy", u"ebuyer",
          u"scan.co.uk"}},
        {Category::office,
         {u"staples", u"ryman", u"wh smith", u"whsmith", u"royal mail", u"post office",
          u"stationery", u"amazon", u"amzn"}},
    }};
    return lists;
}

// Three letters or fewer would hit inside longer words ("tfl" in "netflix"), so such a
// keyword counts only with no letter or digit touching it.
bool isShort(QStringView keyword)
{
    // Trimmed first, so the padding does not count: "sky " measures 3 and is short, while "uber"
    // measures 4 and matches as a substring.
    return keyword.trimmed().size() <= 3;
}

// Expects a keyword that is not empty, since its last character is read.
bool containsWord(const QString& text, QStringView keyword)
{
    // Positions outside the text count as not touching, so a keyword at the very start or end can
    // still stand alone.
    const auto touches = [&text](qsizetype i) {
        return i >= 0 && i < text.size() && text.at(i).isLetterOrNumber();
    };
    // Searching goes on after a rejected hit. In "netflix tfl" the hit at 2 is refused because of
    // the "e" before it, and the one at 8 is accepted.
    for (qsizetype at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + 1)) {
        const qsizetype end = at + keyword.size();
        // A keyword ending in a space brings its own right-hand boundary, so "sky " may be
        // followed directly by a letter, as in "sky digital".
        if (!touches(at - 1) && (!keyword.back().isLetterOrNumber() || !touches(end)))
            return true;
    }
    return false;
}

} // namespace

std::optional<Expense::ExpenseCategory> guessExpenseCategory(const std::optional<QString>& merchant,
                                                             const QString& description)
{
    // The space keeps the last word of the merchant apart from the first of the description. It
    // also completes padded keywords: merchant "BP" with an empty description becomes "bp " and
    // matches. Lower-casing is needed because the comparisons are case-sensitive.
    const QString text = (merchant.value_or(QString()) + u' ' + description).toLower();
    auto has = [&text](const KeywordList& list) {
        for (QStringView keyword : list.keywords) {
            if (isShort(keyword) ? containsWord(text, keyword) : text.contains(keyword))
                return true;
        }
        return false;
    };
    for (const KeywordList& list : keywordLists()) {
        if (has(list))
            return list.category;
    }
    return std::nullopt;
}
