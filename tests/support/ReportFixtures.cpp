// Report data sets for tests and browser-test pages (see ReportFixtures.h).
#include "support/ReportFixtures.h"

#include <cstdio>
#include <string>
#include <utility>

#include "support/RomBuilder.h"
#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"

namespace {

// Builds fixed report data and one ROM image, with the same content on each call, for checking how
// reports are written. The small helpers shape timings, file names and rows, and the report
// functions combine them: a short demo, a set of a chosen size, a tag-matching run and one full of
// awkward text. hostileReport overwrites parts of demoReport by position, so it relies on the demo
// keeping at least four members and one dropped entry. reportRom stands apart and assembles real
// sound archives inside a ROM.
SequenceTiming looped(double length, std::vector<double> moments, uint32_t fade = 10) {
    SequenceTiming timing;
    timing.outcome = TimingOutcome::Looped;
    // The loop count follows from the number of moments, so the two cannot disagree. It is read
    // before the vector is moved away below.
    timing.loops = static_cast<uint32_t>(moments.size());
    timing.lengthSeconds = length;
    timing.fadeSeconds = fade;
    timing.loopMoments = std::move(moments);
    return timing;
}

// Rounds the end of the sound up to whole seconds, with at least 1: 2.6 gives 3, 2.0 stays 2 and
// 0.3 gives 1. The end must not be negative, as it passes through an unsigned type.
SequenceTiming oneShot(double soundEnd, bool silenceFound, uint32_t fade = 1) {
    SequenceTiming timing;
    timing.outcome = TimingOutcome::OneShot;
    timing.soundEndSeconds = soundEnd;
    timing.silenceFound = silenceFound;
    double whole = static_cast<double>(static_cast<uint64_t>(soundEnd));
    timing.lengthSeconds = soundEnd < 1 ? 1 : (whole < soundEnd ? whole + 1 : whole);
    timing.fadeSeconds = fade;
    return timing;
}

// For outcomes without a length; the failure text stays empty unless the caller gives one.
SequenceTiming outcomeOnly(TimingOutcome outcome, std::string failure = "") {
    SequenceTiming timing;
    timing.outcome = outcome;
    timing.failure = std::move(failure);
    return timing;
}

std::string hex4(uint32_t number) {
    char text[16];
    // Pads to four digits but does not cut: 0x12345 gives five. Eight digits at most fit the
    // buffer easily.
    std::snprintf(text, sizeof text, "%04x", number);
    return text;
}

ReportMember member(uint32_t record, const std::string& label, SequenceTiming timing) {
    ReportMember row;
    row.record = record;
    row.label = label;
    // Record 2 labelled BGM_DUET becomes "0002 - BGM_DUET.minitrax", the same form that tagsReport
    // spells out by hand.
    row.fileName = hex4(record) + " - " + label + ".minitrax";
    row.timing = std::move(timing);
    return row;
}

// A fixed linear congruential generator, so a count always gives the same set.
struct Numbers {
    uint32_t state = 12345;
    uint32_t Next(uint32_t below) {
        // Unsigned arithmetic wraps modulo 2 to the 32nd, which the generator relies on.
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. The bound must not be zero.
        return (state >> 8) % below;
    }
};

}  // namespace

ReportData demoReport() {
    ReportData data;
    data.program = "quillarc";
    data.inputs = {"demo/demo.sdat"};
    data.outputDirectory = "demo/demo_quillarc";
    data.options = {
        {"--verbose", ""}, {"--time", "2"}, {"--fade-loop", "10"}, {"--fade-one-shot", "1"}};
    data.libraryFileName = "demo.traxlib";
    data.librarySize = 1893;
    data.suiteVersion = "1.0.0";
    data.members = {
        member(0, "BGM_SQUARE_THEME", looped(17, {8.4, 16.8})),
        member(1, "ME_BELL_FANFARE", oneShot(2.6, true)),
        member(2, "BGM_DUET", looped(9, {4.25, 8.5})),
        member(3, "SE_COIN", oneShot(1.2, true)),
    };
    const char* banks[] = {"BANK_DEMO", "BANK_DEMO", "BANK_DEMO", "BANK_DEMO"};
    uint64_t sizes[] = {412, 168, 530, 64};
    // The two arrays run parallel to the members, so a new member needs an entry in both or this
    // loop reads past their ends.
    for (size_t i = 0; i < data.members.size(); ++i) {
        data.members[i].bankName = banks[i];
        data.members[i].playerName = "PLAYER_DEMO";
        data.members[i].sequenceSize = sizes[i];
    }
    ReportDropped empty;
    // Follows the members' records 0 to 3, and the warning below names the same label.
    empty.record = 4;
    empty.label = "SEQ_4";
    empty.reason = DropReason::Empty;
    data.dropped = {empty};
    data.warnings = {"Warning: SEQ_4 has no data and was left out."};
    return data;
}

ReportData largeReport(size_t count) {
    ReportData data;
    data.program = "quillrom";
    data.inputs = {"roms/Big Game (USA).nds"};
    data.outputDirectory = "roms/Big Game (USA)_quillrom";
    data.options = {{"--auto", ""}, {"--time", "2"}, {"--fade-loop", "10"}};
    data.libraryFileName = "NTR-QBIG-USA.traxlib";
    data.librarySize = 35u * 1024 * 1024;
    data.suiteVersion = "1.0.0";
    // The halves add up for odd counts too: 101 gives 60 and 61. The extra 10 on each side matches
    // the 20 dropped rows added below, which alternate between the two SDATs.
    data.sdats = {{1, 0x01A40000, static_cast<uint32_t>(count / 2 + 10)},
                  {2, 0x03F00200, static_cast<uint32_t>(count - count / 2 + 10)}};
    Numbers numbers;
    for (size_t i = 0; i < count; ++i) {
        uint32_t record = static_cast<uint32_t>(i);
        // Drawn for special rows as well, though they ignore it. Looped rows then take two more
        // draws and one-shots one, so changing a branch alters the rows after it.
        uint32_t kind = numbers.Next(100);
        SequenceTiming timing;
        std::string prefix = "BGM_";
        // The special cases first occur at rows 5, 7, 11, 13, 17 and 19, so a count of 20 already
        // shows them all. Where two conditions meet, the earlier one wins: row 7474 fits both this
        // and the next.
        if (i % 97 == 5) {
            timing = outcomeOnly(TimingOutcome::NoTimeWithinBound);
        } else if (i % 131 == 7) {
            timing = outcomeOnly(TimingOutcome::NoTimeNeverWaits);
        } else if (i % 401 == 11) {
            timing = outcomeOnly(TimingOutcome::Failed, "no memory for the player");
        } else if (i % 211 == 13) {
            timing = outcomeOnly(TimingOutcome::Off);
        } else if (i % 151 == 17) {
            timing = looped(3, {1.5, 3.0});  // suspect: a loop under 5 s
        } else if (i % 173 == 19) {
            timing = looped(745, {372.25, 744.5});  // suspect: over 10 minutes
        } else if (kind < 60) {
            double loop = 20 + numbers.Next(16000) / 100.0;
            double intro = numbers.Next(1500) / 100.0;
            timing = looped(0, {intro + loop, intro + 2 * loop});
            double end = intro + 2 * loop;
            // The length can only be set once the second loop moment is known: an intro of 4.5 and
            // a loop of 30 end at 64.5, giving 65.
            timing.lengthSeconds = static_cast<double>(static_cast<uint64_t>(end) + 1);
        } else {
            prefix = kind < 80 ? "ME_" : "SE_";
            // Ends between 0.3 and 30.29 seconds. Silence counts as not found when kind is a
            // multiple of 7, such as 63 or 70.
            timing = oneShot(0.3 + numbers.Next(3000) / 100.0, kind % 7 != 0);
        }
        ReportMember row = member(record, prefix + "TUNE_" + std::to_string(i), timing);
        // Splits at the same half as the SDAT table above, so the rows agree with it.
        row.sdatNumber = i < count / 2 ? 1u : 2u;
        row.bank = numbers.Next(40);
        row.bankName = "BANK_" + std::to_string(row.bank);
        row.player = numbers.Next(4);
        row.playerName = "PLAYER_" + std::to_string(row.player);
        row.sequenceSize = 64 + numbers.Next(20000);
        row.previousTags = i % 9 == 0;
        // Multiples of 18 are also multiples of 9, so a row with a kept name has kept tags too.
        row.previousName = i % 18 == 0;
        if (row.previousName)
            row.fileName = "Track " + std::to_string(i) + " (named by hand).minitrax";
        data.members.push_back(std::move(row));
    }
    const DropReason reasons[] = {DropReason::Duplicate, DropReason::Excluded,
                                  DropReason::AnsweredNo, DropReason::NotInPreviousSet,
                                  DropReason::Empty};
    for (uint32_t k = 0; k < 20; ++k) {
        ReportDropped dropped;
        dropped.sdatNumber = 1 + k % 2;
        dropped.record = static_cast<uint32_t>(count / 2) + k;
        dropped.label = "SE_DROPPED_" + std::to_string(k);
        // Twenty rows cycle through five reasons, so each appears four times.
        dropped.reason = reasons[k % 5];
        if (dropped.reason == DropReason::Duplicate)
            dropped.duplicateOf = "1/BGM_TUNE_" + std::to_string(k);
        if (dropped.reason == DropReason::Excluded)
            dropped.excludedBy = k % 2 ? "SMAP line " + std::to_string(k + 3) : "pattern SE_*";
        data.dropped.push_back(dropped);
    }
    data.prunedBanks = {{3, "BANK_3", {4, 5, 9}}, {17, "BANK_17", {0, 127}}};
    data.warnings = {"Warning: SDAT 2 has no SYMB section; labels were made up."};
    return data;
}

// Leaves the member list empty and fills only the matching fields: two pairs, plus one file left
// over on each side.
ReportData tagsReport() {
    ReportData data;
    data.program = "quilltags";
    data.inputs = {"rips/demo_2sf", "rips/demo_quillrom"};
    data.outputDirectory = "rips/demo_quillrom";
    data.options = {{"--rename", ""}, {"--verbose", ""}};
    data.suiteVersion = "1.0.0";
    // Keeps the default kind of match; only the second pair sets one, together with another
    // candidate.
    ReportTagMatch same;
    same.traxFile = "0000 - BGM_SQUARE_THEME.minitrax";
    same.twoSfFile = "rips/demo_2sf/01 Square Theme.mini2sf";
    same.oldName = same.traxFile;
    same.newName = "01 Square Theme.minitrax";
    ReportTagMatch apart;
    apart.traxFile = "0002 - BGM_DUET.minitrax";
    apart.twoSfFile = "rips/demo_2sf/03 Duet.mini2sf";
    apart.how = ReportMatchKind::EqualApartFromProgramChanges;
    apart.otherCandidates = {"rips/demo_2sf/03 Duet (alt).mini2sf"};
    apart.oldName = apart.traxFile;
    apart.newName = "03 Duet.minitrax";
    data.tagMatches = {same, apart};
    data.unmatchedTwoSfMinis = {"rips/demo_2sf/99 Unused.mini2sf"};
    data.untaggedTraxFiles = {"0003 - SE_COIN.minitrax"};
    return data;
}

// Fills the text fields with characters that have a meaning in HTML, scripts or JSON, so that a
// report shows them as plain text only if each is escaped for its place.
ReportData hostileReport() {
    ReportData data = demoReport();
    data.inputs = {"<b>in</b>&\"put\".sdat"};
    data.outputDirectory = "out'dir</dd>";
    data.options = {{"--exclude", "</code><script>alert(2)</script>"}};
    data.libraryFileName = "lib<i>.traxlib";
    data.members[0].label = "</td><script>alert(1)</script>";
    // Inside a script element, a comment opener followed by a script tag changes where HTML sees
    // the element end, so escaping the closing tag alone is not enough.
    data.members[0].fileName = "</script><!--<script>x.minitrax";
    // Four kinds of invalid UTF-8: bytes that cannot occur, an overlong slash, a surrogate half
    // and a three-byte character cut after two.
    data.members[1].label = std::string("bad\xff\xfe utf8 \xc0\xaf \xed\xa0\x80 cut \xe2\x82");
    data.members[1].bankName = "\"quoted\" & 'single'";
    // The two separators are legal inside JSON strings but ended a line in older JavaScript; the
    // control characters test the other end of the range.
    data.members[2].label = "line\u2028sep\u2029para\x01\x7f end";
    data.members[3].sourceTwoSf = "<img src=x onerror=alert(3)>.mini2sf";
    data.dropped[0].label = "]]></script>";
    data.warnings = {"<svg onload=alert(4)>", "</title></svg>"};
    ReportTagMatch match;
    match.traxFile = "<a href=\"http://example.com/\">t</a>";
    // The ampersand itself must be escaped, or the page would show a less-than sign instead of
    // this text.
    match.twoSfFile = "&lt;not an entity";
    match.otherCandidates = {"\\\"back\\slash"};
    data.tagMatches = {match};
    return data;
}

std::vector<uint8_t> reportRom(bool newSequence) {
    auto sdat = [](const std::vector<std::pair<std::string, std::vector<uint8_t>>>& sequences) {
        SdatBuilder builder;
        builder.AddWaveArchive("WAVE_MAIN", buildSWAR({WaveDescription::Make(0, {1, 2, 3, 4})}));
        std::vector<InstrumentDescription> instruments;
        // The note numbers run from 60 to 63, so that the four instruments differ from each other.
        for (uint8_t i = 0; i < 4; ++i) {
            RegionBody body;
            body.noteNumber = static_cast<uint8_t>(60 + i);
            instruments.push_back(InstrumentDescription::Plain(1, body));
        }
        builder.AddBank(
            "BANK_MAIN", buildSBNK(instruments),
            {0, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc, SdatBuilder::kNoWaveArc});
        builder.AddPlayer("PLAYER_BGM");
        for (const auto& [label, bytes] : sequences) {
            // An entry without bytes still takes its place in the list, so the sequences after it
            // keep their numbers.
            if (bytes.empty())
                builder.AddAbsentSequence();
            else
                builder.AddSequence(label, bytes);
        }
        return builder.Build();
    };
    auto looping = [](uint32_t program, uint8_t note) {
        return buildSSEQ(SequenceBuilder()
                             .Program(program)
                             .Label("top")
                             .Note(note, 100, 96)
                             .Jump("top")
                             .Bytes());
    };
    // Used under two labels below, which makes BGM_COPY an exact duplicate of BGM_TITLE.
    std::vector<uint8_t> title = looping(1, 60);
    RomBuilder rom;
    rom.GameCode("QRPT");
    rom.Add(sdat({{"BGM_TITLE", title},
                  {"BGM_FIELD", looping(2, 64)},
                  {"", {}},
                  {"SE_JINGLE", buildSSEQ(SequenceBuilder().Note(72, 100, 24).End().Bytes())},
                  {"BGM_COPY", title},
                  {"SEQ_DROP", looping(1, 67)}}),
            4);
    // Shares the label BGM_TITLE with the first archive but not its program or note, so a label
    // alone does not identify a sequence in this ROM.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> second = {
        {"BGM_TITLE", looping(2, 55)}};
    // Added at the end, so the ROMs with and without it agree on the sequence that comes before.
    if (newSequence)
        second.push_back({"BGM_NEW", looping(1, 52)});
    rom.Add(sdat(second), 8);
    return rom.Build();
}
