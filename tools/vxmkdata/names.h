// Word lists of the sample firm: people, companies, matters, narratives.
#pragma once

#include <array>

namespace korva::mkdata::words {

// Supplies the vocabulary from which the sample firm's names and texts are put together, as
// compile-time arrays of string literals. Names are drawn by an index between 0 and size() - 1, so
// the order and length of a list are part of what a seed produces: inserting, removing or moving a
// word changes the generated firm. The array size is deduced from the initializer, so there is no
// count to keep in step. Names are in capitals because the sort names built from them keep just
// the letters A to Z.
inline constexpr std::array kLastNames{
    "ABBOTT",   "ALVAREZ",  "BAKER",   "BARNES",   "BENNETT", "BISHOP",  "BROOKS",  "CALLOWAY",
    "CARTER",   "CHAVEZ",   "COLLINS", "CRAWFORD", "DALTON",  "DIAZ",    "DOUGLAS", "EDWARDS",
    "ELLIS",    "FARRELL",  "FISHER",  "FLEMING",  "FOSTER",  "GARCIA",  "GIBSON",  "GRAHAM",
    "HARPER",   "HAYES",    "HOLLAND", "HUGHES",   "IVERSON", "JENKINS", "JORDAN",  "KELLER",
    "KIMBALL",  "LAMBERT",  "LAWSON",  "MADDOX",   "MARSH",   "MCBRIDE", "MEYER",   "MORGAN",
    "NASH",     "NOLAN",    "OSBORNE", "PALMER",   "PARKER",  "PRESTON", "QUINN",   "RAMIREZ",
    "REYES",    "RHODES",   "ROWLAND", "SANDERS",  "SHAW",    "SIMMONS", "SMITH",   "SMITHERS",
    "STANTON",  "SULLIVAN", "TAYLOR",  "THORNTON", "TUCKER",  "VAUGHN",  "WALLACE", "WEBB",
    "WHITAKER", "YOUNG",    "ZIMMER"};

// A person's sort name is the last name followed by the first, cut to 8 letters: WEBB and JOAN
// give WEBBJOAN, SMITH and ADAM give SMITHADA. A last name of 8 letters such as SMITHERS leaves no
// room, so its clients share one sort name whatever their first name. The initial letters here
// also feed the timekeepers' initials, which have to be unique.
inline constexpr std::array kFirstNames{
    "ADAM",   "ALICE",   "ANDREW", "BEATRICE", "BRIAN",   "CAROL",  "CHARLES",
    "DANIEL", "DEBORAH", "EDWARD", "ELAINE",   "FRANK",   "GRACE",  "HAROLD",
    "HELEN",  "IRENE",   "JAMES",  "JOAN",     "KENNETH", "LAURA",  "MARGARET",
    "MARTIN", "NANCY",   "OLIVER", "PAMELA",   "PETER",   "RACHEL", "ROBERT",
    "SAMUEL", "SUSAN",   "THOMAS", "VICTORIA", "WALTER",  "YVONNE"};

// First part of a company name, and the one that weighs most in its sort name. BLUE RIDGE loses
// its space there and becomes BLUERIDG, while COLUMBIA fills all 8 letters by itself.
inline constexpr std::array kCompanyWords{
    "ACME",     "ATLAS",    "BAYSIDE",  "BLUE RIDGE", "CANYON",  "CEDAR",    "CENTRAL",
    "COASTAL",  "COLUMBIA", "CRESCENT", "DELTA",      "EAGLE",   "EMPIRE",   "FAIRVIEW",
    "FIRST",    "FRONTIER", "GOLDEN",   "GRANITE",    "HARBOR",  "HERITAGE", "HIGHLAND",
    "IRONWOOD", "KEYSTONE", "LAKESIDE", "LIBERTY",    "MAPLE",   "MERIDIAN", "MIDLAND",
    "NORTHERN", "OAKMONT",  "PACIFIC",  "PINNACLE",   "PIONEER", "PRAIRIE",  "RIVERSIDE",
    "SILVER",   "SUMMIT",   "SUNRISE",  "TRIDENT",    "UNITED",  "VALLEY",   "WESTERN"};

// The trade reaches the sort name when the first part has fewer than 8 letters: ACME BUILDERS INC
// sorts as ACMEBUIL.
inline constexpr std::array kCompanyTrades{
    "BUILDERS",    "FREIGHT LINES", "HOLDINGS",   "MANUFACTURING", "PROPERTIES", "FOODS",
    "DEVELOPMENT", "ENTERPRISES",   "INDUSTRIES", "MOTORS",        "SUPPLY",     "MEDICAL GROUP",
    "ENERGY",      "PARTNERS",      "REALTY",     "TECHNOLOGIES",  "TRUST",      "FARMS"};

// The longest company name is 10 + 1 + 13 + 1 + 4 = 29 characters (BLUE RIDGE FREIGHT LINES CORP),
// which fits the 35 of an address line in the client record.
inline constexpr std::array kCompanySuffixes{"INC", "LLC", "CORP", "CO", "LLP", "LTD"};

// Drawn anew for each matter, so the matters of one client number share name and address but can
// differ here; two of them may also draw the same text.
inline constexpr std::array kMatters{"GENERAL CORPORATE MATTERS",
                                     "ESTATE PLANNING",
                                     "PURCHASE OF REAL PROPERTY",
                                     "LEASE NEGOTIATIONS",
                                     "EMPLOYMENT DISPUTE",
                                     "CONTRACT REVIEW",
                                     "COLLECTION OF ACCOUNTS",
                                     "PERSONAL INJURY CLAIM",
                                     "DIVORCE PROCEEDINGS",
                                     "ZONING VARIANCE",
                                     "TRADEMARK REGISTRATION",
                                     "TAX AUDIT",
                                     "PROBATE OF ESTATE",
                                     "BANKRUPTCY CHAPTER 11",
                                     "INSURANCE COVERAGE DISPUTE",
                                     "SALE OF BUSINESS",
                                     "CONSTRUCTION LIEN",
                                     "PARTNERSHIP AGREEMENT",
                                     "REGULATORY COMPLIANCE",
                                     "WRONGFUL TERMINATION SUIT",
                                     "PATENT LICENSING",
                                     "LANDLORD TENANT DISPUTE",
                                     "ADOPTION",
                                     "MERGER WITH SUBSIDIARY",
                                     "ENVIRONMENTAL PERMITS",
                                     "PRODUCT LIABILITY DEFENSE",
                                     "WILL AND TRUST UPDATE",
                                     "SHAREHOLDER LITIGATION",
                                     "REFINANCING OF MORTGAGE",
                                     "IMMIGRATION PETITION"};

// Complete phrases that need no joining; the longest has 49 characters.
inline constexpr std::array kNarratives{"REVIEW CORRESPONDENCE FROM OPPOSING COUNSEL",
                                        "TELEPHONE CONFERENCE WITH CLIENT RE STATUS",
                                        "DRAFT MEMORANDUM OF LAW ON STATUTE OF LIMITATIONS",
                                        "PREPARE FOR AND ATTEND HEARING ON MOTION",
                                        "REVISE AGREEMENT PER CLIENT COMMENTS",
                                        "RESEARCH CASE LAW ON INDEMNIFICATION CLAUSES",
                                        "MEETING WITH CLIENT AND ACCOUNTANT",
                                        "REVIEW TITLE COMMITMENT AND SURVEY",
                                        "PREPARE INTERROGATORIES AND DOCUMENT REQUESTS",
                                        "ANALYZE DEPOSITION TRANSCRIPT",
                                        "FOLLOW UP ON OUTSTANDING CLOSING ITEMS",
                                        "PREPARE SETTLEMENT PROPOSAL",
                                        "CONFERENCE WITH EXPERT WITNESS",
                                        "FINALIZE FILING AND SERVE ALL PARTIES"};

inline constexpr std::array kCostNarratives{
    "OVERNIGHT DELIVERY TO COUNTY RECORDER", "COPIES OF EXHIBITS FOR HEARING",
    "MILEAGE TO COURTHOUSE AND PARKING", "CERTIFIED COPIES OF DEED", "TRANSCRIPT OF DEPOSITION"};

// A house number from 10 to 9999 is put in front, as in 120 OAK AVE.
inline constexpr std::array kStreets{"MAIN ST",   "OAK AVE",  "ELM ST",  "PARK BLVD", "LAKE DR",
                                     "MARKET ST", "RIVER RD", "HILL ST", "CENTER AVE"};
// City, state and postal code are one string because they fill a single address line.
inline constexpr std::array kCities{"SPRINGFIELD, IL 62701", "MADISON, WI 53703",
                                    "FRANKLIN, TN 37064",    "SALEM, OR 97301",
                                    "DOVER, DE 19901",       "AUSTIN, TX 78701"};

}  // namespace korva::mkdata::words
