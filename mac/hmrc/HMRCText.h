/*
 * Holds the wording shown by the HMRC client and its views as compile-time string views, grouped
 * by where it appears. Each view points at a literal that lives as long as the program, and code
 * that needs a QString calls toString, as the transport does. Some entries are whole sentences;
 * others are fragments whose spaces and punctuation are chosen for joining, so edit those together
 * with the text around them. Ticks, dashes, ellipses and curly quotes stand in the literals
 * directly, so the source must stay UTF-8.
 */
#pragma once

#include <QStringView>

// Every sentence the HMRC client and its views show, as the user reads it.
namespace HMRCText {

// Transport.
inline constexpr QStringView badFunctionURL = u"Bad function URL.";
// About the Workloom session, not the HMRC connection, which has its own sentence in
// sessionExpired. The transport gives it both when there is no token and when the backend answers
// 401 "unauthorized".
inline constexpr QStringView signInAgain = u"Please sign in to Workloom again to use HMRC.";
// The trailing space is needed because the transport appends the network error's own text; it also
// uses the prefix alone when the reply object has gone.
inline constexpr QStringView networkError = u"Network error: ";

// Connection.
inline constexpr QStringView connectFirst = u"Connect to HMRC first.";
// Sends the user to reconnect to HMRC, where signInAgain sends them to their Workloom account.
// Swapping the two would point at the wrong sign-in.
inline constexpr QStringView sessionExpired = u"Your HMRC session has expired — please reconnect.";
// Has no full stop because noTokenTail starts with one. Joined directly, the two read as one
// message, and there is room for a detail between them.
inline constexpr QStringView noTokenLead = u"HMRC didn't finish the sign-in — no token came back";
inline constexpr QStringView noTokenTail = u". Please try connecting again.";
inline constexpr QStringView checking = u"Checking…";
// A lead-in that ends in a colon and a space, ready for the reply text.
inline constexpr QStringView hmrcReplied = u"✓ HMRC replied: ";
inline constexpr QStringView validating = u"Validating fraud-prevention headers…";
inline constexpr QStringView headersFine = u"✓ Headers validated — HMRC reported no problems.";
// Breaks off before its object and ends in a space, so the name of the action must follow.
inline constexpr QStringView couldNotComplete = u"HMRC couldn't complete ";
// The format shown here uses a different sample from ninoPrompt, but both have the same shape: two
// letters, six digits, one letter.
inline constexpr QStringView enterNino =
    u"Enter your National Insurance number first (format QQ123456C).";

// Businesses and obligations.
inline constexpr QStringView lookingUp = u"Looking up your business…";
inline constexpr QStringView noSelfEmployment =
    u"Connected, but HMRC has no self-employment business on this account — there's nothing to "
    u"send quarterly updates for.";
inline constexpr QStringView noPeriods = u"HMRC returned no update periods for this year.";

// Submission.
inline constexpr QStringView notSingleBusiness =
    u"Workloom couldn't confirm a single self-employment business with HMRC, so nothing was "
    u"sent. Check your business and try again.";
inline constexpr QStringView noBasis =
    u"Workloom couldn't confirm your accounting basis with HMRC, so nothing was sent. Check your "
    u"business and try again.";
inline constexpr QStringView noTaxYear =
    u"Workloom couldn't verify the update's tax year, so nothing was sent.";
inline constexpr QStringView noPeriodMatch =
    u"Workloom couldn't match these dates to an HMRC update period, so nothing was sent. Refresh "
    u"your update periods and try again.";
// States the limit in words; if the accepted range of amounts changes, this sentence must change
// with it.
inline constexpr QStringView badAmounts =
    u"Workloom couldn't send these figures — every amount must be a number under £100 billion, "
    u"so nothing was sent.";
inline constexpr QStringView submitting = u"Submitting to HMRC…";
// Ends without a space while forYearToDate begins with one, so whatever goes between them must
// bring its own leading space.
inline constexpr QStringView recordShows = u"✓ Submitted — HMRC's record now shows";
inline constexpr QStringView forYearToDate = u" for the year to date.";

// Calculations and the final declaration.
inline constexpr QStringView calculatingFinal = u"Calculating your final tax position…";
inline constexpr QStringView calculationReady =
    u"✓ Calculation ready. Review, then submit your final declaration.";
// Quotes the label of calculateFinalTax without its "1 · " prefix; rename both together or the
// user will look for a button that isn't there.
inline constexpr QStringView calculateFirst = u"Run “Calculate final tax” first.";
inline constexpr QStringView submittingFinal = u"Submitting final declaration…";

// Connect row.
inline constexpr QStringView cantBuildLink = u"Couldn't build the HMRC sign-in link.";
inline constexpr QStringView cantOpenWindow = u"Couldn't open the HMRC sign-in window.";
// Ends in a space so that the reason for the failure can follow.
inline constexpr QStringView signInFailed = u"HMRC sign-in failed: ";
inline constexpr QStringView noCode = u"No authorisation code returned from HMRC.";
// The same sentence is quoted beside the mismatch outcome in HMRCSignInRequest, as noCode is
// beside its own outcome.
inline constexpr QStringView stateMismatch =
    u"HMRC sign-in didn't match this request — please try connecting again.";
inline constexpr QStringView connectTitle = u"Connect to HMRC";
inline constexpr QStringView connectSubtitle =
    u"Sign in once so quarterly updates can be sent directly.";
inline constexpr QStringView connectButton = u"Connect HMRC";
inline constexpr QStringView connected = u"Connected to HMRC";
inline constexpr QStringView validateHeaders = u"Validate headers";
inline constexpr QStringView testConnection = u"Test connection";
inline constexpr QStringView disconnect = u"Disconnect";
inline constexpr QStringView ninoLabel = u"National Insurance no.";
inline constexpr QStringView ninoPrompt = u"AA123456A";
inline constexpr QStringView checkBusiness = u"Check business";
// A bare ellipsis, short enough to stand in for a button's label.
inline constexpr QStringView busy = u"…";
inline constexpr QStringView cashBasis = u"cash basis";
inline constexpr QStringView calendarNotice =
    u"HMRC has this business on calendar update periods. Updates follow the period dates HMRC "
    u"returns, but Workloom's own quarter views group by standard tax quarters — check the period "
    u"dates on each update before sending.";

// Preview sheet.
inline constexpr QStringView quarterlyUpdate = u"Quarterly update — ";
// This notice and previewNotice describe opposite situations: previewNotice says that nothing is
// sent yet, so it must not appear where submitting is possible.
inline constexpr QStringView connectedNotice =
    u"These figures come straight from your records — paid invoices and expenses. To change a "
    u"number, change the record; this update always reflects it.";
inline constexpr QStringView previewNotice =
    u"Preview only — nothing is sent to HMRC yet. This is exactly what we'll submit once your "
    u"HMRC connection is switched on.";
// Names a place on screen, so moving the connect row away from the top of the Tax tab makes this
// hint wrong.
inline constexpr QStringView connectHint = u"Connect to HMRC (top of the Tax tab) to submit this.";
inline constexpr QStringView income = u"Income";
inline constexpr QStringView expenses = u"Expenses";
inline constexpr QStringView turnover = u"Turnover";
inline constexpr QStringView otherIncome = u"Other income";
inline constexpr QStringView totalExpenses = u"Total expenses";
inline constexpr QStringView netProfit = u"Net profit (year to date)";
inline constexpr QStringView whatWeSend = u"What we'll send HMRC (JSON)";
inline constexpr QStringView copyJSON = u"Copy JSON";
inline constexpr QStringView submitToHMRC = u"Submit to HMRC";
inline constexpr QStringView submittingButton = u"Submitting…";
inline constexpr QStringView done = u"Done";
inline constexpr QStringView close = u"Close";

// Cards.
inline constexpr QStringView taxPosition = u"Your HMRC tax position";
inline constexpr QStringView getCalculation = u"Get calculation from HMRC";
inline constexpr QStringView calculating = u"Calculating…";
// Explains why HMRC's figure can differ from the local estimate; "above" holds only while the card
// sits below that estimate.
inline constexpr QStringView calculationExplainer =
    u"HMRC calculates this from the updates it has received — a different thing from the "
    u"estimate above, which is worked out locally from your records.";
inline constexpr QStringView incomeReceived = u"Income HMRC has received";
inline constexpr QStringView taxableIncome = u"Taxable income";
inline constexpr QStringView taxSoFar = u"Income tax and National Insurance so far";
inline constexpr QStringView finalDeclaration = u"Final Declaration";
// The numbers in this label and the next show the order of the two steps, which calculateFirst and
// calculationReady also rely on.
inline constexpr QStringView calculateFinalTax = u"1 · Calculate final tax";
inline constexpr QStringView submitFinalDeclaration = u"2 · Submit final declaration";

} // namespace HMRCText
