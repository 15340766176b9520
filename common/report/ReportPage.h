// The report page: one self-contained HTML5 file drawn from a ReportData, with inline CSS and
// SVG, readable with scripts off, and the same facts as JSON in
// <script type="application/json" id="quill-report">. The same data give the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/ReportData.h"

// Times that look wrong: a looping tune shorter than this, in seconds...
inline constexpr double reportShortLoopSeconds = 5.0;
// ...and any tune longer than this.
inline constexpr double reportLongSeconds = 600.0;

// Why a member's time looks suspect ("no time", "timing failed", "loops in under 5 s",
// "over 10 min"), or "" when it does not. Timing off is not suspect.
std::string suspectReason(const ReportMember& member);

// Seconds the member plays, its fade included; 0 without a time.
double playSeconds(const ReportMember& member);

// Input text as the page shows it, in its markup and in its JSON alike: valid UTF-8 stays; each
// byte that does not begin a valid UTF-8 sequence (overlong forms and surrogates included), and
// each control character but tab and line feed, becomes U+FFFD.
std::string reportText(std::string_view raw);

// The JSON document of the page's quill-report element (README, "Report pages"). Safe to embed:
// it holds no "<", ">" or "&", nor U+2028 or U+2029, outside escapes.
std::string reportJson(const ReportData& data);

// The whole page.
std::string reportPage(const ReportData& data);

// SOURCE_DATE_EPOCH when set to a decimal number of seconds, for ReportData::writtenAt.
std::optional<int64_t> sourceDateEpoch();

// The suite's version, for ReportData::suiteVersion.
std::string quillSuiteVersion();
