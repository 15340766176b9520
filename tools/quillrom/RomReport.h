// What a quillrom run decided about each sequence record, gathered for its report page as the run
// decides it. Only a run asked for a page keeps one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RomImage.h"
#include "edit/FilterList.h"
#include "edit/PruneInstruments.h"
#include "report/ReportData.h"
#include "sdat/SDAT.h"

// The SDAT number of an entry read under its number as name, for a run with several; none
// otherwise.
std::optional<uint32_t> reportSdatNumber(const std::string& sdatName, bool severalSdats);

// Why the run's own exclusions (the filters decideSequences adds) dropped a sequence.
enum class DecidedDrop {
    AnsweredNo,        // the user answered the question
    NotInPreviousSet,  // automatic mode dropped what the previous set did not hold
};

class RomReport {
  public:
    // The merged archive before any stripping and the SDATs it came from.
    RomReport(const SDAT& combined, const std::vector<FoundSdat>& found, bool severalSdats);

    // The filters the second stripping pass applies: those before decidedFrom come from the
    // command line or, when smapPath is not empty, from that SMAP file; the later ones are the
    // run's own decisions.
    void SetFilters(const FilterList& filters, size_t decidedFrom, const std::string& smapPath,
                    DecidedDrop decided);

    // Called before each stripping pass with its filters: the records the pass drops.
    void BeforeStrip(const SDAT& sdat, const FilterList& filters, bool applyExclusions);

    // The banks pruning changed, in the archive as pruning left it.
    void Pruned(const SDAT& sdat, const std::vector<PrunedBank>& banks);

    // The facts gathered, dropped records numbered as in their SDAT in the ROM, with the pruned
    // banks numbered as in the set's archive.
    void FillIn(ReportData& data, const SDAT& written) const;

    // The number within its SDAT in the ROM of the record of that key.
    std::optional<uint32_t> RecordInRom(const std::string& key) const;

  private:
    std::string ExcludedBy(const INFOEntrySEQ& entry, const std::string& key) const;

    bool severalSdats_;
    std::vector<ReportSdat> sdats_;
    // By key, the number of each present record within its SDAT.
    std::map<std::string, uint32_t> records_;
    std::vector<ReportDropped> dropped_;
    std::vector<ReportPrunedBank> pruned_;
    FilterList filters_;
    size_t decidedFrom_ = 0;
    std::string smapPath_;
    DecidedDrop decided_ = DecidedDrop::AnsweredNo;
};
