#pragma once
// The malfunction codes of each ECM type: for the five malfunction flag bytes
// (MALFFLG1-5, data pack bytes 3-7) and each of their bits (bit 0 = value 1), GM's code
// number and description, or {} for a bit that is not used. Written by
// tools/malfunction-codes/make_malfunction_codes.py from GM's data stream documents;
// run the script again rather than edit this file. The comments are GM's lines.

#include "decode/ecm_profile.hpp"

namespace gmecm::decode {

// clang-format off

// ECM 165: GM data stream A028 (1987-88 LB9/L98, ECM 1227165).
inline constexpr MalfunctionByte kMalfunctionCodes165[] = {
    {3, "MALFFLG1", {{
        {23, "MAT SENSOR OPEN"},         // bit 0
        {22, "THROTTLE POSITION LOW"},   // bit 1
        {21, "THROTTLE POSITION HIGH"},  // bit 2
        {},                              // bit 3: MALF CODE 16 NOT USED
        {15, "COOLANT SENSOR LOW"},      // bit 4
        {14, "COOLANT SENSOR HIGH"},     // bit 5
        {13, "OXYGEN SENSOR"},           // bit 6
        {12, "NO REFERENCE PULSES"},     // bit 7
    }}},
    {4, "MALFFLG2", {{
        {},                            // bit 0: MALF CODE 35 NOT USED
        {34, "MAF SENSOR LOW"},        // bit 1
        {33, "MAF SENSOR HIGH"},       // bit 2
        {32, "EGR"},                   // bit 3
        {},                            // bit 4: MALF CODE 31 NOT USED
        {},                            // bit 5: MALF CODE 26 NOT USED
        {25, "MAT SENSOR HI"},         // bit 6
        {24, "VEHICLE SPEED SENSOR"},  // bit 7
    }}},
    {5, "MALFFLG3", {{
        {51, "PROM ERROR"},           // bit 0
        {46, "VATS FAILED"},          // bit 1
        {45, "O2 SENSOR RICH"},       // bit 2
        {44, "O2 SENSOR LEAN"},       // bit 3
        {43, "ESC FAILURE"},          // bit 4
        {42, "EST MONITOR ERROR"},    // bit 5
        {41, "CYLINDER SELECT"},      // bit 6
        {36, "BURNOFF DIAGNOSTICS"},  // bit 7
    }}},
    {6, "MALFFLG4", {{
        {},                         // bit 0: (CODE 63)
        {},                         // bit 1: (CODE 62)
        {},                         // bit 2: (CODE 61)
        {},                         // bit 3: (CODE 56)
        {},                         // bit 4: (CODE 55)
        {54, "FUEL PUMP VOLTAGE"},  // bit 5
        {53, "OVER VOLTAGE"},       // bit 6
        {52, "CAL PACK MISSING"},   // bit 7
    }}},
    {7, "MALFFLG5", {{
        {},  // bit 0: (CODE 63)
        {},  // bit 1: (CODE 62)
        {},  // bit 2: (CODE 61)
        {},  // bit 3: (CODE 56)
        {},  // bit 4: (CODE 55)
        {},  // bit 5: MALF CODE 66 NOT USED
        {},  // bit 6: MALF CODE 65 NOT USED
        {},  // bit 7: MALF CODE 64 NOT USED
    }}},
};

// ECM 730: GM data stream A100 (1990-92 LB9/L98, ECM 1227730).
inline constexpr MalfunctionByte kMalfunctionCodes730[] = {
    {3, "MALFFLG1", {{
        {23, "MAT SENSOR LOW"},                   // bit 0
        {22, "THROTTLE SENSOR POSITION LOW"},     // bit 1
        {21, "THROTTLE SENSOR POSITION HIGH"},    // bit 2
        {},                                       // bit 3: CODE 16 NOT USED
        {15, "COOLANT SENSOR LOW TEMPERATURE"},   // bit 4
        {14, "COOLANT SENSOR HIGH TEMPERATURE"},  // bit 5
        {13, "OXYGEN SENSOR"},                    // bit 6
        {12, "NO REFERENCE PULSES"},              // bit 7
    }}},
    {4, "MALFFLG2", {{
        {},                            // bit 0: CODE 35 NOT USED
        {34, "MAP SENSOR LOW"},        // bit 1
        {33, "MAP SENSOR HIGH"},       // bit 2
        {32, "EGR DIAGNOSTIC"},        // bit 3
        {},                            // bit 4: CODE 31 NOT USED
        {},                            // bit 5: CODE 26 NOT USED
        {25, "MAT SENSOR HIGH"},       // bit 6
        {24, "VEHICLE SPEED SENSOR"},  // bit 7
    }}},
    {5, "MALFFLG3", {{
        {51, "PROM ERROR"},             // bit 0
        {46, "VATS FAILED"},            // bit 1
        {45, "OXYGEN SENSOR RICH"},     // bit 2
        {44, "OXYGEN SENSOR LEAN"},     // bit 3
        {43, "ESC FAILURE"},            // bit 4
        {42, "EST MONITOR ERROR"},      // bit 5
        {41, "CYLINDER SELECT ERROR"},  // bit 6
        {},                             // bit 7: CODE 36 NOT USED
    }}},
    {6, "MALFFLG4", {{
        {},                                   // bit 0: CODE 63 NOT USED
        {62, "OIL TEMPERATURE SENSOR HIGH"},  // bit 1
        {},                                   // bit 2: CODE 61 NOT USED
        {},                                   // bit 3: CODE 56 NOT USED
        {},                                   // bit 4: CODE 55 NOT USED
        {54, "FUEL PUMP VOLTAGE"},            // bit 5
        {53, "OVER VOLTAGE"},                 // bit 6
        {52, "OIL TEMPERATURE SENSOR LOW"},   // bit 7
    }}},
    {7, "MALFFLG5", {{
        {},  // bit 0: not listed
        {},  // bit 1: not listed
        {},  // bit 2: not listed
        {},  // bit 3: not listed
        {},  // bit 4: not listed
        {},  // bit 5: CODE 66 NOT USED
        {},  // bit 6: CODE 65 NOT USED
        {},  // bit 7: CODE 64 NOT USED
    }}},
};

// '93 LT1: GM data stream A172 (1992-93 LT1).
inline constexpr MalfunctionByte kMalfunctionCodesLt1[] = {
    {3, "MALFFLG1", {{
        {23, "MAT SENSOR LOW"},                   // bit 0
        {22, "THROTTLE SENSOR POSITION LOW"},     // bit 1
        {21, "THROTTLE SENSOR POSITION HIGH"},    // bit 2
        {16, "LO RES. PULSE FAILURE"},            // bit 3
        {15, "COOLANT SENSOR LOW TEMPERATURE"},   // bit 4
        {14, "COOLANT SENSOR HIGH TEMPERATURE"},  // bit 5
        {13, "LEFT OXYGEN SENSOR FAILED"},        // bit 6
        {12, "NO REFERENCE PULSES"},              // bit 7
    }}},
    {4, "MALFFLG2", {{
        {34, "MAP SENSOR LOW"},        // bit 0
        {33, "MAP SENSOR HIGH"},       // bit 1
        {32, "EGR DIAGNOSTIC"},        // bit 2
        {28, "QDM #3"},                // bit 3
        {27, "QDM #3"},                // bit 4
        {26, "QDM #3"},                // bit 5
        {25, "MAT SENSOR HIGH"},       // bit 6
        {24, "VEHICLE SPEED SENSOR"},  // bit 7
    }}},
    {5, "MALFFLG3", {{
        {51, "PROM ERROR"},               // bit 0
        {46, "FUEL ENABLE FAILURE"},      // bit 1
        {45, "LEFT OXYGEN SENSOR RICH"},  // bit 2
        {44, "LEFT OXYGEN SENSOR LEAN"},  // bit 3
        {43, "ESC FAILURE"},              // bit 4
        {42, "EST GROUNDED"},             // bit 5
        {41, "EST OPEN"},                 // bit 6
        {36, "HI RES. PULSE FAILURE"},    // bit 7
    }}},
    {6, "MALFFLG4", {{
        {63, "RIGHT OXYGEN SENSOR FAILURE"},   // bit 0
        {62, "OIL TEMPERATURE SENSOR HIGH"},   // bit 1
        {61, "C.V. IV A/C COMPRESSOR FAULT"},  // bit 2
        {},                                    // bit 3: CODE 56 NOT USED
        {55, "FUEL LEAN MALFUNCTION"},         // bit 4
        {},                                    // bit 5: CODE 54 NOT USED
        {53, "SYSTEM VOLTAGE PROBLEM"},        // bit 6
        {52, "OIL TEMPERATURE SENSOR LOW"},    // bit 7
    }}},
    {7, "MALFFLG5", {{
        {72, "GEAR SWITCH FAILURE"},                      // bit 0
        {71, "A/C EVAPORATOR TEMP SENSOR FAILURE"},       // bit 1
        {69, "A/C CLUTCH CIRCUIT OPEN"},                  // bit 2
        {68, "A/C RELAY SHORTED"},                        // bit 3
        {67, "A/C PRESSURE TRANSDUCER DEGRADED"},         // bit 4
        {66, "A/C PRESSURE TRANSDUCER OPEN OR SHORTED"},  // bit 5
        {65, "RIGHT OXYGEN SENSOR RICH"},                 // bit 6
        {64, "RIGHT OXYGEN SENSOR LEAN"},                 // bit 7
    }}},
};
// clang-format on

}  // namespace gmecm::decode
