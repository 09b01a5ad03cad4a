// The 88 constellations: the all-capitals abbreviation of the observation
// file and the mixed-case IAU form of the result file.
#pragma once

#include <array>
#include <string_view>

#include "textio/short_string.h"

namespace varkon {

struct constellation_row {
    std::string_view key;       // the IAU abbreviation in capitals: "UMA"
    std::string_view iau_form;  // as the IAU writes it: "UMa"
};

/// The 88 constellations in the order of their Latin names; keys distinct,
/// IAU forms distinct, and every IAU form holds a lower-case letter, so no
/// IAU form equals a key.
inline constexpr std::array<constellation_row, 88> constellation_table{{
    {"AND", "And"}, {"ANT", "Ant"}, {"APS", "Aps"}, {"AQR", "Aqr"}, {"AQL", "Aql"}, {"ARA", "Ara"},
    {"ARI", "Ari"}, {"AUR", "Aur"}, {"BOO", "Boo"}, {"CAE", "Cae"}, {"CAM", "Cam"}, {"CNC", "Cnc"},
    {"CVN", "CVn"}, {"CMA", "CMa"}, {"CMI", "CMi"}, {"CAP", "Cap"}, {"CAR", "Car"}, {"CAS", "Cas"},
    {"CEN", "Cen"}, {"CEP", "Cep"}, {"CET", "Cet"}, {"CHA", "Cha"}, {"CIR", "Cir"}, {"COL", "Col"},
    {"COM", "Com"}, {"CRA", "CrA"}, {"CRB", "CrB"}, {"CRV", "Crv"}, {"CRT", "Crt"}, {"CRU", "Cru"},
    {"CYG", "Cyg"}, {"DEL", "Del"}, {"DOR", "Dor"}, {"DRA", "Dra"}, {"EQU", "Equ"}, {"ERI", "Eri"},
    {"FOR", "For"}, {"GEM", "Gem"}, {"GRU", "Gru"}, {"HER", "Her"}, {"HOR", "Hor"}, {"HYA", "Hya"},
    {"HYI", "Hyi"}, {"IND", "Ind"}, {"LAC", "Lac"}, {"LEO", "Leo"}, {"LMI", "LMi"}, {"LEP", "Lep"},
    {"LIB", "Lib"}, {"LUP", "Lup"}, {"LYN", "Lyn"}, {"LYR", "Lyr"}, {"MEN", "Men"}, {"MIC", "Mic"},
    {"MON", "Mon"}, {"MUS", "Mus"}, {"NOR", "Nor"}, {"OCT", "Oct"}, {"OPH", "Oph"}, {"ORI", "Ori"},
    {"PAV", "Pav"}, {"PEG", "Peg"}, {"PER", "Per"}, {"PHE", "Phe"}, {"PIC", "Pic"}, {"PSC", "Psc"},
    {"PSA", "PsA"}, {"PUP", "Pup"}, {"PYX", "Pyx"}, {"RET", "Ret"}, {"SGE", "Sge"}, {"SGR", "Sgr"},
    {"SCO", "Sco"}, {"SCL", "Scl"}, {"SCT", "Sct"}, {"SER", "Ser"}, {"SEX", "Sex"}, {"TAU", "Tau"},
    {"TEL", "Tel"}, {"TRI", "Tri"}, {"TRA", "TrA"}, {"TUC", "Tuc"}, {"UMA", "UMa"}, {"UMI", "UMi"},
    {"VEL", "Vel"}, {"VIR", "Vir"}, {"VOL", "Vol"}, {"VUL", "Vul"},
}};

/// Given a text, returns the IAU form of the row whose key equals it exactly
/// (same length, same bytes, case-sensitive), or the text unchanged.
short_string iau_constellation(short_string text);

/// The same for a view: the table's IAU form, or `text` itself.
std::string_view iau_constellation(std::string_view text);

}  // namespace varkon
