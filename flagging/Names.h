#pragma once

// The names of the objects the run probes and builds, and the flag codes, where code reads them rather
// than sending them inside a statement text (the texts write them out, exactly as the server expects).
namespace brenvik::flagging::names {

inline constexpr char schema[] = "SYSADM";
inline constexpr char snapshotTable[] = "TRNMAST_GREEK";
inline constexpr char stagingTable[] = "TRN_JDFLAG2";
inline constexpr char archivePrefix[] = "TRN_JDFLAG2_";

// Values of JDFLAG1, named by their code: the meaning depends on the segment. NULL means not flagged yet.
namespace flag {
inline constexpr char DL[] = "DL"; // cash: offset quantity; derivatives and commodity: open quantity
inline constexpr char SP[] = "SP"; // cash: quantity left open
inline constexpr char NN[] = "NN"; // cash: brokerage type NN; derivatives and commodity: offset quantity
} // namespace flag

} // namespace brenvik::flagging::names
