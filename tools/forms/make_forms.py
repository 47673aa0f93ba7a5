#!/usr/bin/env python3
"""Writes the three form files in forms/ from the tables below.

The names and descriptions follow GM's ALDL data stream documents: A028 (1987-88 LB9/L98,
ECM 1227165) and A059 (its 1989 update) for the ECM 165, A100 (1990-92 LB9/L98, ECM 1227730)
for the ECM 730, A172 (1992-93 LT1) for the '93 LT1. Raw byte names are GM's data names
where the document gives one. A028 and A059 give few: for the ECM 165 the A100 name of the
same quantity is used where there is one, and a short name of our own otherwise.

Limits the program's pages set: a raw byte description is shown from column 13 to 80 (68
characters), a bit name is cut at 32 characters, the summary page puts the value labels in
two columns. Names and labels become CSV column names, so they hold no comma and no double
quote. The files end every line with CR LF.

Run from anywhere: python3 tools/forms/make_forms.py
"""

from pathlib import Path

RAW_DESCRIPTION_MAX = 68  # columns 13..80
BIT_NAME_MAX = 32
RAW_NAME_MAX = 16

# Computed values 64..88: label, picture. Labels of 67, 69, 70 (and 79 on the ECM 730)
# end with the text the unit ("MPH"/"Km/Hr", "F"/"C") follows.
LABELS_165 = [
    ("Engine speed RPM", "#####"),          # 64 B11 x 25
    ("Mass air flow gm/sec", "###.##"),     # 65 B36 + B37/256
    ("Throttle sensor volts", "#.##"),      # 66 B10 x 5/255
    ("Vehicle speed ", "###.#"),            # 67 (B14 + B15/256) x VSS factor
    ("Throttle opening %", "####.#"),       # 68 percent of the TPS span set up
    ("Manifold air temp deg ", "####.#"),   # 69 B29
    ("Coolant temp deg ", "####.#"),        # 70 B8 x 1.35 - 40
    ("Spark advance deg", "####.#"),        # 71 W39 / 2.844
    ("Knock counts", "###"),                # 72 B43
    ("Knock retard deg", "##.#"),           # 73 B44 / 10
    ("O2 sensor mV", "####"),               # 74 B17 x 4.42
    ("BLM cell", "###"),                    # 75 B21
    ("Block learn (BLM)", "###"),           # 76 B20
    ("Integrator (INT)", "###"),            # 77 B22
    ("Fine correction", "###"),             # 78 B19
    ("Load variable", "###"),               # 79 B26
    ("Base pulse width ms", "###.##"),      # 80 W45 / 65.536
    ("Air/fuel ratio", "##.#"),             # 81 6553.6 / W47
    ("Desired idle RPM", "####"),           # 82 B25 x 12.5
    ("Battery volts", "##.#"),              # 83 B34 / 10
    ("Engine run time sec", "#####"),       # 84 W52
    ("Calculated horsepower", "####"),      # 85
    ("Closed loop flag", "#"),              # 86 bit 7 of status byte 10 (MWAF1)
    ("IAC step command", "###"),            # 87 B24
    ("IAC position steps", "###"),          # 88 B23
]

LABELS_730 = [
    ("Engine speed RPM", "#####"),          # 64 B11 x 25
    ("MAP sensor volts", "#.##"),           # 65 B26 x 5/255
    ("Throttle sensor volts", "#.##"),      # 66 B10 x 5/255
    ("Vehicle speed ", "###.#"),            # 67 B14 x VSS factor
    ("Throttle opening %", "###.#"),        # 68 B24 / 2.56
    ("Manifold air temp deg ", "####.#"),   # 69 polynomial of B30
    ("Coolant temp deg ", "####.#"),        # 70 B8 x 1.35 - 40
    ("Spark advance deg", "###.#"),         # 71 |W39| x 90/256
    ("Knock counts", "###"),                # 72 B43
    ("Knock retard deg", "##.#"),           # 73 B44 x 45/256
    ("O2 sensor mV", "####"),               # 74 B17 x 4.42
    ("BLM cell", "###"),                    # 75 B21
    ("Block learn (BLM)", "###"),           # 76 B20
    ("Integrator (INT)", "###"),            # 77 B22
    ("Fine correction", "###"),             # 78 B19
    ("MAT raw A/D count deg ", "####.#"),   # 79 B30 unconverted, handled as a temperature
    ("Base pulse width ms", "###.##"),      # 80 W45 / 65.536
    ("Air/fuel ratio", "##.#"),             # 81 6553.6 / W47
    ("Desired idle RPM", "####"),           # 82 B25 x 12.5
    ("Battery volts", "##.#"),              # 83 B34 / 10
    ("Engine run time sec", "#####"),       # 84 W52
    ("Calculated horsepower", "####"),      # 85
    ("Closed loop flag", "#"),              # 86 bit 7 of status byte 20 (MWFA1)
    ("Manifold pressure kPa", "###.#"),     # 87 MAP volts x 18.23 + 10.9
    ("IAC position steps", "###"),          # 88 B23
]

LABELS_LT1 = [
    ("Engine speed RPM", "#####"),          # 64 B46 x 25
    ("MAP sensor volts", "#.##"),           # 65 B23 x 5/255
    ("Throttle sensor volts", "#.##"),      # 66 B24 x 5/255
    ("Vehicle speed ", "###.#"),            # 67 B52 x VSS factor
    ("Throttle opening %", "###.#"),        # 68 B53 / 2.56
    ("Manifold air temp deg ", "####.#"),   # 69 polynomial of B28
    ("Coolant temp deg ", "####.#"),        # 70 B22 x 1.35 - 40
    ("Spark advance deg", "###"),           # 71 B44
    ("Knock counts", "###"),                # 72 B50
    ("Knock retard deg", "###.#"),          # 73 B49 / 2
    ("Left O2 sensor mV", "####"),          # 74 B29 x 4.42
    ("Right O2 sensor mV", "####"),         # 75 B30 x 4.42
    ("Left block learn", "###"),            # 76 B31
    ("Right block learn", "###"),           # 77 B32
    ("BLM cell", "###"),                    # 78 B33
    ("Average integrator", "###.#"),        # 79 (B36 + B37) / 2
    ("Left pulse width ms", "###.##"),      # 80 W56 / 131
    ("Right pulse width ms", "###.##"),     # 81 W58 / 131
    ("Desired idle RPM", "####"),           # 82 B41 x 12.5
    ("Battery volts", "##.#"),              # 83 B25 / 10
    ("Engine run time sec", "#####"),       # 84 W47
    ("Calculated horsepower", "####"),      # 85
    ("Closed loop flag", "#"),              # 86 bit 7 of status byte 17 (MWFA1)
    ("Manifold pressure kPa", "###.#"),     # 87 (B23 + 28.06) / 2.71
    ("IAC position steps", "###"),          # 88 B40
]

# --- ECM 165: GM A028 (1987-88) and A059 (1989) --------------------------------------------

RAW_165 = [
    (1, "PROMIDA", "PROM ID high byte  ID = N1 x 256 + N2"),
    (2, "PROMIDB", "PROM ID low byte"),
    (3, "MALFFLG1", "Malfunction word 1  codes 12 13 14 15 16 21 22 23"),
    (4, "MALFFLG2", "Malfunction word 2  codes 24 25 26 31 32 33 34 35"),
    (5, "MALFFLG3", "Malfunction word 3  codes 36 41 42 43 44 45 46 51"),
    (6, "MALFFLG4", "Malfunction word 4  codes 52 53 54 (55 56 61 62 63)"),
    (7, "MALFFLG5", "Malfunction word 5  codes 64 65 66 (not used)"),
    (8, "COOLDEGA", "Coolant temp  deg C = N x .75 - 40  deg F = N x 1.35 - 40"),
    (9, "COOLTSU", "Start-up coolant temp  deg C = N x .75 - 40"),
    (10, "ADTHROT", "Throttle position sensor  volts = N / 51"),
    (11, "NTRPMX", "Engine speed  RPM = N x 25"),
    (12, "REFPER", "Time between reference pulses MSB  usec = W12 x 15.26"),
    (13, "REFPER+1", "Time between reference pulses LSB"),
    (14, "FILTMPH", "Filtered vehicle speed MSB  MPH = N"),
    (15, "FILTMPH+1", "Filtered vehicle speed LSB  (1989: NV mode word 3)"),
    (16, "NVRATIO", "Engine to vehicle speed ratio  N = RPM / MPH"),
    (17, "ADO2", "Oxygen sensor  mV = N x 4.44"),
    (18, "O2CROSS", "O2 cross counts  rich/lean changes (rolls over at 255)"),
    (19, "CORRCL", "Base pulse fine correction (closed loop)"),
    (20, "BLM", "Base pulse coarse correction (block learn)  128 = none"),
    (21, "BLMCELL", "Block learn multiplier cell number"),
    (22, "INT", "Closed loop integrator  128 = neutral"),
    (23, "ISSPMP", "IAC motor position  N = steps"),
    (24, "ISSTEP", "IAC step command  under 128: N steps  over 128: N - 128 other way"),
    (25, "ISESDD", "Desired idle speed  RPM = N x 12.5"),
    (26, "LV8", "Load variable  airflow x RPM (filtered)"),
    (27, "ADTEST", "A/D test channel  good range 118-137"),
    (28, "LV8OLD", "Load variable 12.5 ms old"),
    (29, "MATDEG", "Manifold air temp value  (A028 lists MAP volts = N x .0196)"),
    (30, "ADMAT", "Manifold air temp sensor A/D  GM table: 24 = 0 C  103 = 40 C"),
    (31, "EGRDC", "EGR duty cycle  % = N / 2.56"),
    (32, "PURGEDC", "Charcoal canister purge duty cycle  % = N / 2.56"),
    (33, "FANDC", "Engine cooling fan duty cycle  % = N / 2.56"),
    (34, "ADBAT", "Battery voltage  volts = N / 10"),
    (35, "PPSW", "Fuel pump power switch supply  volts = N / 10"),
    (36, "MAF", "Mass air flow MSB  gm/sec = W36 / 256"),
    (37, "MAF+1", "Mass air flow LSB"),
    (38, "MAFDIAG", "Mass air flow diagnostic byte (A028 repeats MAF LSB here)"),
    (39, "SAP", "Total spark advance rel. to TDC MSB  deg = W39 x 90 / 256"),
    (40, "SAP+1", "Total spark advance rel. to TDC LSB  (2's complement word)"),
    (41, "SAREF", "Spark advance rel. to reference pulse MSB  deg = W41 x 90 / 256"),
    (42, "SAREF+1", "Spark advance rel. to reference pulse LSB"),
    (43, "ESCCNT", "Electronic spark control (knock) input counts"),
    (44, "NOCKRTD", "Electronic spark control output (knock retard)  deg = N / 10"),
    (45, "BPW", "Injector base pulse width MSB  ms = W45 / 65.536"),
    (46, "BPW+1", "Injector base pulse width LSB"),
    (47, "FAVAL", "Total fuel/air value MSB  air/fuel = 6553.6 / W47"),
    (48, "FAVAL+1", "Total fuel/air value LSB"),
    (49, "FUELTOT", "Running total of fuel delivered MSB"),
    (50, "FUELTOT+1", "Running total of fuel delivered LSB"),
    (51, "DIST", "Running total of distance travelled  miles = N / 2000"),
    (52, "TIME", "Engine running time MSB  seconds = W52"),
    (53, "TIME+1", "Engine running time LSB"),
    (54, "MW2", "Mode word 2  ALDL mode / diagnostic switch / shift light"),
    (55, "MCUINST", "MCU input status word  P/N / gears / fan / A/C request"),
    (56, "FMDBYTE1", "FMD byte 1  P/N switch / gears / A/C"),
    (57, "MW1", "Minor loop mode word 1  advance / fan / engine running"),
    (58, "NVMW", "Non-volatile mode word  O2 ready / C/L timer / kickdown"),
    (59, "DNEE", "DNEE mode word  overdrive  (1989: CARS mode word)"),
    (60, "ALCLMW", "ALCL mode word  field service / flash timers"),
    (61, "AIRMW", "AIR mode word  purge / AIR / burnoff / decel"),
    (62, "SDMW", "Serial data mode word  160 / 8192 baud / reset commands"),
    (63, "MWAF1", "Fuel/air mode word  closed loop / rich-lean / learn"),
]

# In display and log order; entry 10 is MWAF1, whose bit 7 is the closed-loop flag.
# NV mode word 3 (1989 only; earlier ECMs send the speed LSB there) comes last, as the
# 16th status byte is logged but not shown on the bit page.
STATUS_165 = [
    (3, ["C23 MAT sensor low/open", "C22 TPS low", "C21 TPS high", "C16 not used",
         "C15 coolant sensor low temp", "C14 coolant sensor high temp", "C13 O2 sensor open",
         "C12 no reference pulses"]),
    (4, ["C35 not used", "C34 MAF sensor low", "C33 MAF sensor high", "C32 EGR diagnostic",
         "C31 not used", "C26 not used", "C25 MAT sensor high", "C24 vehicle speed sensor"]),
    (5, ["C51 PROM error", "C46 VATS failed", "C45 O2 sensor rich", "C44 O2 sensor lean",
         "C43 ESC failure", "C42 EST monitor error", "C41 cylinder select error",
         "C36 burnoff diagnostic"]),
    (6, ["C63 not used", "C62 not used", "C61 not used", "C56 not used", "C55 not used",
         "C54 fuel pump voltage", "C53 over voltage", "C52 CALPAK missing"]),
    (7, ["MALFFLG5 b0 not used", "MALFFLG5 b1 not used", "MALFFLG5 b2 not used",
         "MALFFLG5 b3 not used", "MALFFLG5 b4 not used", "C66 not used", "C65 not used",
         "C64 not used"]),
    (54, ["CARS active / overdrive on", "Malf 14 or 15 this start-up", "Reference pulse occurred",
          "ALDL 8192 locked in and mode 4", "Diag switch in diag position",
          "Diag switch in ALDL position", "High battery voltage", "Shift light on"]),
    (55, ["Park/neutral", "Not in 3rd gear", "Overdrive request", "Power steering pressure",
          "EGR diag switch closed", "TCC locked", "Fan request", "MCU A/C request (0 = yes)"]),
    (56, ["P/N switch (0 = drive)", "3rd gear", "4th gear", "Power steering cramp",
          "FMDBYTE1 b4 not used", "EGR diagnostic", "Fan request / A/C high pressure",
          "FMD A/C request (0 = yes)"]),
    (57, ["Advance flag (0 = advance)", "Highway fuel timer enabled",
          "Interrupt service over 6.25 ms", "Fan on disabled by PID", "TCC road speed 1st pulse",
          "A/C clutch flag (0 = on)", "Bypass check enable", "Engine running"]),
    (63, ["MWAF1 b0 not used", "Learn control enable", "MWAF1 b2 not used", "MWAF1 b3 not used",
          "Vehicle speed sensor failure", "Slow O2 rich/lean flag", "Rich (1) / lean (0)",
          "Closed loop (1) / open loop (0)"]),
    (58, ["O2 sensor ready", "Closed loop timer timed out", "NVMW b2 not used",
          "Improper shutdown", "NVMW b4 not used", "IAC kickdown enabled",
          "KWARM kickdown enabled", "Malf 42 failed (EST monitor)"]),
    (59, ["Overdrive on / CARS enabled", "1st gear direct / CARS active",
          "1st upshift OK / switch was open", "4th gear / switch seen closed",
          "1st gear OD / trans in 4th", "Downshift req / trans in 1st",
          "Upshift req / wait for VSS reset", "Overdrive active / not used"]),
    (60, ["ALDL reset", "Clean canister", "Open loop before going into PE",
          "1st C/L pass in field service", "Field service mode", "One second flag",
          "200 ms toggle (2.5 Hz flash)", "Coolant pull-up 4K"]),
    (61, ["CCP purge on (100 ms old)", "AIR controlled (0 = diverted)", "AIR switched to port",
          "Burnoff failure check complete", "Skip burnoff over 17 volts", "D.E. QSEQ",
          "Burn off air meter", "Decel enleanment"]),
    (62, ["Expecting 1st 160 baud interrupt", "Expecting 2nd 160 baud interrupt", "In 8192 mode",
          "Locked in 8192 mode", "BLM reset commanded", "IAC reset commanded",
          "Malf clear commanded", "SDMW b7 not used"]),
    (15, ["NVMW3 b0 not used", "NVMW3 b1 not used", "NVMW3 b2 not used", "NVMW3 b3 not used",
          "NVMW3 b4 not used", "VATS OK (Y car 1989)", "NVMW3 b6 not used",
          "NVMW3 b7 not used"]),
]

# --- ECM 730: GM A100 ---------------------------------------------------------------------

RAW_730 = [
    (1, "PROMIDA", "First PROM ID word (MSB)  ID = N1 x 256 + N2"),
    (2, "PROMIDA+1", "Second PROM ID word (LSB)"),
    (3, "MALFFLG1", "Malfunction word 1  codes 12 13 14 15 16 21 22 23"),
    (4, "MALFFLG2", "Malfunction word 2  codes 24 25 26 31 32 33 34 35"),
    (5, "MALFFLG3", "Malfunction word 3  codes 36 41 42 43 44 45 46 51"),
    (6, "MALFFLG4", "Malfunction word 4  codes 52 53 54 55 56 61 62 63"),
    (7, "MALFFLG5", "Malfunction word 5  codes 64 65 66 (not used)"),
    (8, "COOLDEGA", "Coolant temp  deg C = N x .75 - 40  deg F = N x 1.35 - 40"),
    (9, "COOLTSU", "Start-up coolant temp  deg C = N x .75 - 40"),
    (10, "ADTHROT", "Throttle position A/D  volts = N x 5 / 255"),
    (11, "NTRPMX", "Engine speed  RPM = N x 25"),
    (12, "NEWRFPER", "Time between reference pulses MSB  usec = W12 x 15.26"),
    (13, "NEWRFPER+1", "Time between reference pulses LSB"),
    (14, "FILTMPH", "Filtered vehicle speed  MPH = N"),
    (15, "NVMW2", "Non-volatile mode word 2  PROM failure / VATS / ESC"),
    (16, "NVRATIO", "Engine to vehicle speed ratio (gear)  N = RPM / MPH"),
    (17, "ADO2AF", "Oxygen sensor (filtered)  mV = N x 4.42"),
    (18, "ALDLCNTR", "O2 sensor rich/lean transition counter"),
    (19, "CORRCL", "Base pulse (fuel) closed loop fine correction"),
    (20, "BLM", "Base pulse (fuel) closed loop coarse correction (BLM)  128 = none"),
    (21, "BLMCELL", "Current block learn multiplier (BLM) cell"),
    (22, "INT", "Closed loop integrator  128 = neutral"),
    (23, "ISSPMP", "Idle speed: present IAC motor position  N = steps"),
    (24, "NTPSLD", "Scaled TPS (auto zero)  % = N / 2.56"),
    (25, "ISESDD", "Desired idle speed  RPM = N x 12.5"),
    (26, "ADMAPND", "Manifold absolute pressure A/D  volts = N x 5 / 255"),
    (27, "SC1SDI", "Status of SC1 input discretes  A/C / 2nd gear / fan 2"),
    (28, "FMDSDI", "Input states to FMD via SSR"),
    (29, "NVMW1", "Non-volatile mode word 1 (bits not published)"),
    (30, "ADMAT", "Manifold air temp A/D  GM table: 24 = 0 C  103 = 40 C"),
    (31, "EGRDC", "EGR duty cycle  % = N / 2.56"),
    (32, "PURGEDC", "Charcoal canister purge duty cycle  % = N / 2.56"),
    (33, "DIAGMW2", "Diagnostic mode word 2 (current malfunction flags)"),
    (34, "ADBAT", "Battery voltage  volts = N / 10"),
    (35, "PPSW", "Fuel pump power switched (supplied)  volts = N / 10"),
    (36, "DIAGMW4", "Diagnostic mode word 4 (current malfunction flags)"),
    (37, "ISMNMPKA", "Minimum learned IAC motor position (keep alive)  N = steps"),
    (38, "OILDEG", "Linearized oil temp  deg C = N x .75 - 40"),
    (39, "SAP", "Total spark advance rel. to TDC MSB  deg = W39 x 90 / 256"),
    (40, "SAP+1", "Total spark advance rel. to TDC LSB  (2's complement word)"),
    (41, "SAREFFNL", "Spark advance rel. to reference pulse MSB  deg = W41 x 90 / 256"),
    (42, "SAREFFNL+1", "Spark advance rel. to reference pulse LSB"),
    (43, "OLDPA3", "Electronic spark control (knock) input  N = counts"),
    (44, "NOCKRTD", "Electronic spark control (knock) retard  deg = N x 45 / 256"),
    (45, "OBPINJ", "Injector base pulse width MSB  ms = W45 / 65.536"),
    (46, "OBPINJ+1", "Injector base pulse width LSB"),
    (47, "FAVALFNL", "Total fuel/air value (final) MSB  air/fuel = 6553.6 / W47"),
    (48, "FAVALFNL+1", "Total fuel/air value (final) LSB"),
    (49, "IPFUEL", "Running total of fuel delivered MSB  usec = W49 x 15.26"),
    (50, "IPFUEL+1", "Running total of fuel delivered LSB"),
    (51, "ACUMDIST", "Running total of distance travelled  miles = N / 2000"),
    (52, "TIME", "Engine running time MSB  seconds = W52"),
    (53, "TIME+1", "Engine running time LSB"),
    (54, "MW2", "Mode word 2  diagnostic switch / battery / shift light"),
    (55, "TCCMW", "TCC mode word  converter clutch / downshift"),
    (56, "FMDBYTE1", "FMD byte 1  P/N switch / gears / A/C"),
    (57, "MW1", "Mode word 1  advance / fan 1 / engine running"),
    (58, "NVMW", "Non-volatile mode word  O2 ready / C/L timer / kickdown"),
    (59, "CARSMW", "CARS mode word (computer aided ratio selection)"),
    (60, "CLCCMW", "CLCC mode word  idle / DFCO / closed loop since restart"),
    (61, "AIRMW", "AIR mode word  purge / AIR / fans / decel"),
    (62, "LCCPMW", "LCC and canister purge mode word"),
    (63, "MWFA1", "Fuel/air mode word  closed loop / rich-lean / learn"),
]

# Every flag byte of A100 but NVMW1 (whose bits A100 does not list), in byte order;
# entry 20 is MWFA1, whose bit 7 is the closed-loop flag.
STATUS_730 = [
    (3, ["C23 MAT sensor low", "C22 TPS low", "C21 TPS high", "C16 not used",
         "C15 coolant sensor low temp", "C14 coolant sensor high temp", "C13 O2 sensor",
         "C12 no reference pulses"]),
    (4, ["C35 not used", "C34 MAP sensor low", "C33 MAP sensor high", "C32 EGR diagnostic",
         "C31 not used", "C26 not used", "C25 MAT sensor high", "C24 vehicle speed sensor"]),
    (5, ["C51 PROM error", "C46 VATS failed", "C45 O2 sensor rich", "C44 O2 sensor lean",
         "C43 ESC failure", "C42 EST monitor error", "C41 cylinder select error",
         "C36 not used"]),
    (6, ["C63 not used", "C62 oil temp sensor high", "C61 not used", "C56 not used",
         "C55 not used", "C54 fuel pump voltage", "C53 over voltage",
         "C52 oil temp sensor low"]),
    (7, ["MALFFLG5 b0 not used", "MALFFLG5 b1 not used", "MALFFLG5 b2 not used",
         "MALFFLG5 b3 not used", "MALFFLG5 b4 not used", "C66 not used", "C65 not used",
         "C64 not used"]),
    (15, ["NVMW2 b0 not used", "NVMW2 b1 not used", "NVMW2 b2 not used",
          "Pluggable memory failure (M51)", "NVMW2 b4 not used", "VATS OK (0 = VATS failed)",
          "NVMW2 b6 not used", "ESC enabled by delta coolant"]),
    (27, ["SC1SDI b0 not used", "A/C low pressure switch", "Second gear", "SC1SDI b3 not used",
          "SC1SDI b4 not used", "A/C request (0 = requested)", "SC1SDI b6 not used",
          "2nd fan request"]),
    (28, ["Coolant switch (1 = 348 ohm)", "COP2 (under 54 ms between edges)", "EST enable",
          "Port pin 8", "Fuel pump enable", "ODSC (not used)", "IRQ enable",
          "Data steer (0 = byte 1)"]),
    (33, ["Malf 41 (cylinder select)", "Malf 25 this pass", "Ref pulse in current 100 ms",
          "Ref pulse in last 100 ms", "Malf 54 locked in", "M54 present", "Passed M54A",
          "ESC enabled (coolant tests)"]),
    (36, ["Malf 32 active", "DIAGMW4 b1 not used", "EGR diag test in progress",
          "Option for 1 pass", "Test cycle time flag", "A/C first pass with high MPH",
          "A/C clutch off due to high MPH", "Malf 52 or 62 present"]),
    (54, ["MW2 b0 not used", "Malf 14 or 15 this start-up", "Reference pulse occurred",
          "In CCM mode", "Diag switch in diag position", "Diag switch in ALDL position",
          "High battery voltage", "Shift light on"]),
    (55, ["TCC locked", "KCOAST2 coast release (hi MPH)", "4-3/4-2 downshift release",
          "4th gear last pass", "TCC locked for passby noise", "TCCMW b5 not used",
          "TCCMW b6 not used", "TCCMW b7 not used"]),
    (56, ["P/N switch (1 = drive)", "In 3rd or 4th gear", "In 4th gear",
          "Power steering cramp (0 = yes)", "FMDBYTE1 b4 not used", "FMDBYTE1 b5 not used",
          "High A/C head pressure (0 = yes)", "A/C clutch engaged"]),
    (57, ["Advance flag (0 = adv 1 = rtd)", "Highway fuel timer enabled",
          "Interrupt service over 6.25 ms", "Fan 1 enabled (PID steps added)",
          "1st pass with road speed pulse", "A/C clutch flag (0 = on)", "Bypass check enable",
          "Engine running"]),
    (58, ["O2 sensor ready", "Closed loop timer timed out", "NVMW b2 not used",
          "Improper shutdown", "NVMW b4 not used", "IAC kickdown enabled",
          "KWARM kickdown enabled", "Malf 42 failed (EST monitor)"]),
    (59, ["CARS off due to low baro", "CARS active", "CARSMW b2 not used", "CARSMW b3 not used",
          "Transmission in 4th gear", "Transmission in 1st gear",
          "Wait for vehicle speed reset", "CARSMW b7 not used"]),
    (60, ["Bookkeeping flip flop", "Use F69ALT table", "Idle", "Underspeed idle spark",
          "DFCO stall saver enabled", "KF93MULT trim to D-MAP AE", "NV memory bombed",
          "Has been in C/L since restart"]),
    (61, ["CCP purge on (100 ms old)", "AIR controlled (0 = diverted)", "AIR switched to port",
          "Fan 1 requested", "Fan 2 requested", "Old fan 1 state was on",
          "Fan 2 enabled (PID steps added)", "Decel enleanment active"]),
    (62, ["Canister purge active", "Time 1st ref to engine run", "Malfs have occurred",
          "8192 mode 4 bypass fuel", "Second time coolant", "M43A voltage presence check",
          "KWARM kickdown request", "F82 time out finished"]),
    (63, ["In single fire mode", "Learn control enable", "Deliver 0 fuel (single fire)",
          "Allow single fire disable", "Vehicle speed sensor failure",
          "Slow O2 rich (0 = slow O2 lean)", "Rich (1) / lean (0)",
          "Closed loop (1) / open loop (0)"]),
]

# --- '93 LT1: GM A172 ---------------------------------------------------------------------

RAW_LT1 = [
    (1, "PROMIDA", "PROM ID MSB  ID = MSB x 256 + LSB"),
    (2, "PROMIDA+1", "PROM ID LSB"),
    (3, "MALFFLG1", "Malfunction word 1  codes 12 13 14 15 16 21 22 23"),
    (4, "MALFFLG2", "Malfunction word 2  codes 24 25 26 27 28 32 33 34"),
    (5, "MALFFLG3", "Malfunction word 3  codes 36 41 42 43 44 45 46 51"),
    (6, "MALFFLG4", "Malfunction word 4  codes 52 53 54 55 56 61 62 63"),
    (7, "MALFFLG5", "Malfunction word 5  codes 64 65 66 67 68 69 71 72"),
    (8, "TCCMW", "TCC mode word  converter clutch / shifts / 4th gear"),
    (9, "NVMW2", "Non-volatile mode word 2  C/L timer / PROM / fuel enable"),
    (10, "CARSMW", "CARS mode word (computer aided ratio selection)"),
    (11, "IODPORTC", "IOD port C output control word  gears / A/C / traction"),
    (12, "IODPORTB", "IOD port B input data / output control word  lights / QDM"),
    (13, "MW1", "Mode word 1  idle spark / A/C clutch / engine running"),
    (14, "MW2", "Mode word 2  SPI / run spark / battery / A/C"),
    (15, "PORTASD", "Port A data register  fuel trigger / injector faults"),
    (16, "LCCPMW", "LCC and CCP (purge) mode word"),
    (17, "DIAGMW5", "Diagnostic mode word 5  EST and ESC malfunctions"),
    (18, "AIRMW", "Major loop mode word  IAC / AIR / decel"),
    (19, "MWFA1", "Fuel/air mode word  closed loop / learn"),
    (20, "ADACPRES", "A/C pressure transducer A/D  psi = N x 1.875 - 18.75"),
    (21, "DIAGMW3", "Diagnostic mode word 3  O2 / voltage / diagnostic mode"),
    (22, "COOLDEGA", "Coolant temp  deg C = N x .75 - 40  deg F = N x 1.35 - 40"),
    (23, "ADMAP", "Manifold pressure A/D  volts = N x 5 / 256  kPa = (N + 28.06) / 2.71"),
    (24, "ADTHROT", "Throttle position A/D  volts = N x 5 / 256"),
    (25, "ADBAT", "Ignition voltage  volts = N / 10"),
    (26, "ADOILTMP", "Oil temp sensor A/D  (GM oil temp table)"),
    (27, "NVADBARO", "Barometer (non-volatile)  kPa = (N + 28.06) / 2.71"),
    (28, "ADMAT", "Manifold air temp sensor A/D  (GM MAT table)"),
    (29, "ADLO2", "Left O2 sensor  mV = N x 4.42"),
    (30, "ADRO2", "Right O2 sensor  mV = N x 4.42"),
    (31, "LBLM", "Left bank block learn multiplier  128 = none"),
    (32, "RBLM", "Right bank block learn multiplier  128 = none"),
    (33, "BLMCELL", "Block learn multiplier cell number"),
    (34, "RESETCTR", "Reset counter for malfunction 51"),
    (35, "CYLSD", "Copy of lower byte of cylinder serial data"),
    (36, "LINT", "Left O2 sensor integrator  128 = neutral"),
    (37, "RINT", "Right O2 sensor integrator  128 = neutral"),
    (38, "ISMNMPKA", "Keep-alive IAC minimum motor position  N = steps"),
    (39, "PURGEDC", "Canister purge duty cycle  % = N / 2.56"),
    (40, "ISSPMP", "IAC motor position  N = steps"),
    (41, "ISESDD", "Desired idle speed  RPM = N x 12.5"),
    (42, "NEWRFPER", "Minor loop reference period MSB  ms = W42 / 65.536"),
    (43, "NEWRFPER+1", "Minor loop reference period LSB"),
    (44, "SAREF", "Limited spark advance rel. to reference pulse  deg = N"),
    (45, "ADACEVAP", "A/C evaporator temp A/D  (GM A/C table)"),
    (46, "NTRPMX", "Engine speed  RPM = N x 25"),
    (47, "TIME", "Engine running time MSB  seconds = W47"),
    (48, "TIME+1", "Engine running time LSB"),
    (49, "NOCKRTD", "Retard due to knock  deg = N / 2"),
    (50, "OLDESCCT", "ESC (knock) counter from last minor loop  N = counts"),
    (51, "OLDESCCT+1", "ESC counter LSB (not used)"),
    (52, "MPH", "Vehicle speed  MPH = N  (km/h = 1.61 x N)"),
    (53, "NTPSLD", "Throttle load axis variable  % = N / 2.56"),
    (54, "ACTVOL36", "Hi-res pulse count 100 ms old MSB (malf 36 logic)"),
    (55, "ACTVOL36+1", "Hi-res pulse count 100 ms old LSB"),
    (56, "LBPINJC", "Left bank base pulse width (voltage corrected) MSB  ms = W56 / 131"),
    (57, "LBPINJC+1", "Left bank base pulse width LSB"),
    (58, "RBPINJC", "Right bank base pulse width (voltage corrected) MSB  ms = W58 / 131"),
    (59, "RBPINJC+1", "Right bank base pulse width LSB"),
    (60, "REFPERSD", "Reference period for serial data MSB  ms = W60 / 65.535"),
    (61, "REFPERSD+1", "Reference period for serial data LSB"),
    (62, "EGRDC", "EGR duty cycle  % = N / 2.56"),
    (63, "FANMW", "Fan control mode word"),
]

# Every flag byte of A172, in byte order; entry 17 is MWFA1, whose bit 7 is the
# closed-loop flag.
STATUS_LT1 = [
    (3, ["C23 MAT sensor low", "C22 TPS low", "C21 TPS high", "C16 lo res pulse failure",
         "C15 coolant sensor low temp", "C14 coolant sensor high temp",
         "C13 left O2 sensor failed", "C12 no reference pulses"]),
    (4, ["C34 MAP sensor low", "C33 MAP sensor high", "C32 EGR diagnostic", "C28 QDM fault",
         "C27 QDM fault", "C26 QDM fault", "C25 MAT sensor high", "C24 vehicle speed sensor"]),
    (5, ["C51 PROM error", "C46 fuel enable failure", "C45 left O2 sensor rich",
         "C44 left O2 sensor lean", "C43 ESC failure", "C42 EST grounded", "C41 EST open",
         "C36 hi res pulse failure"]),
    (6, ["C63 right O2 sensor failure", "C62 oil temp sensor high", "C61 A/C compressor fault",
         "C56 not used", "C55 fuel lean malfunction", "C54 not used",
         "C53 system voltage problem", "C52 oil temp sensor low"]),
    (7, ["C72 gear switch failure", "C71 A/C evap temp sensor", "C69 A/C clutch circuit open",
         "C68 A/C relay shorted", "C67 A/C press. sensor degraded",
         "C66 A/C press. sensor open/short", "C65 right O2 sensor rich",
         "C64 right O2 sensor lean"]),
    (8, ["TCC locked", "KCOASTS coast release (hi MPH)", "4-3/4-2 downshift release",
         "4th gear last pass", "TCC locked for pass-by noise", "1-2 upshift in progress",
         "2-3 upshift in progress", "In fourth gear"]),
    (9, ["NVMW2 b0 not used", "Closed loop fuel timer timed out", "NVMW2 b2 not used",
         "Pluggable memory failure (M51)", "NVMW2 b4 not used", "Fuel enabled via FEDS or freq",
         "NVMW2 b6 not used", "ESC enabled by delta coolant"]),
    (10, ["CARS off due to low baro", "CARS active", "CARSMW b2 not used", "CARSMW b3 not used",
          "Transmission in 4th gear", "Transmission in 1st gear",
          "Wait for vehicle speed reset", "Transmission in 2nd gear"]),
    (11, ["In drive (0 = P/N)", "In 3rd or 4th gear", "In 4th gear (0 = yes)",
          "In low 3rd or 4th gear", "PSPS not cramped (not used)", "A/C clutch engaged",
          "A/C requested (0 = yes) Y car", "Traction control (0 = active)"]),
    (12, ["Check engine light on", "QDM fault 1 not indicated", "QDM fault 2 not indicated",
          "QDM fault 3 not indicated", "SXR transmission enabled", "CARS light on",
          "D/R car A/C request", "IODPORTB b7 not used"]),
    (13, ["First reference pulse detected", "Idle spark high gain mode",
          "Idle spark low gain mode", "Underspeed (idle spark logic)",
          "Road speed 1st pulse detected", "A/C clutch flag (0 = on)",
          "1st SPI error (2nd is fatal)", "Engine running (spark)"]),
    (14, ["SPI message over 100 ms", "Run spark enabled", "Reference pulse occurred",
          "Elite delay started", "Reverse inhibited (0) F car",
          "A/C off due to compressor fault", "High battery voltage",
          "Lo A/C off evap thresh (warm)"]),
    (15, ["Fuel trigger", "Low res reference pulse input", "EST feedback", "Injector 2 fault",
          "Injector 1 fault", "Injector driver 1", "Injector driver 2", "SPI handshake line"]),
    (16, ["CCP enabled", "CCMREVS flip-flop", "Malfs have occurred", "ALDL mode 4 bypass fuel",
          "Second time coolant", "False reference pulse detected", "KWARM kickdown requested",
          "Closed throttle spark active"]),
    (17, ["Ref pulse this 100 ms (M36)", "Malf 41 (open EST) detected",
          "Malf 42 (grounded EST) detected", "Malf 16 first pass occurred",
          "DIAGMW5 b4 not used", "Malf 43A (one ESC sensor open)", "Malf 43C (ESC sensor open)",
          "Malf 43D (ESC sensor grounded)"]),
    (18, ["IAC motor moving (last pass)", "AIR to ports or converter", "AIR to exhaust ports",
          "IAC reset via slewing", "A/C requested (F car)", "IAC extending (0 = retracting)",
          "Last IRQ was IAC 320 Hz", "Decel enleanment enabled"]),
    (19, ["AIR diverted", "Learn control enabled", "Low RPM hysteresis cranking",
          "Left BLM change INT reset", "Right BLM change INT reset", "MWFA1 b5 not used",
          "Catalytic converter overtemp", "Closed loop (both sensors)"]),
    (21, ["Integrators forced to 128", "Malf 44 or 45 detected", "Bypass O2 malf logic",
          "M53 voltage over 17 or under 8", "Malf 13 detected", "In diagnostic mode last pass",
          "Malf 36 latched (hi ref fault)", "Diagnostic mode entered"]),
    (63, ["Fan 1 enabled (PID steps added)", "SPI failed", "Fan 1 requested",
          "Fan 2 enabled (PID steps added)", "Fan 2 requested", "Fan 1 on by high oil temp",
          "High RPM fan enable", "FANMW b7 not used"]),
]

FORMS = [
    ("165form.dat", RAW_165, STATUS_165, LABELS_165, 16, 10,
     "GM data streams A028 and A059 (1987-89 LB9/L98 TPI)"),
    ("730form.dat", RAW_730, STATUS_730, LABELS_730, 20, 20,
     "GM data stream A100 (1990-92 LB9/L98 TPI)"),
    ("LT1form.dat", RAW_LT1, STATUS_LT1, LABELS_LT1, 19, 17,
     "GM data stream A172 (1992-93 LT1)"),
]


def check_text(text, limit, what):
    assert "," not in text and '"' not in text, f"{what}: {text!r} holds a comma or quote"
    assert len(text) <= limit, f"{what}: {text!r} is {len(text)} characters, limit {limit}"


def quote(text):
    return '"' + text + '"'


def form_lines(raw, status, labels, status_count, closed_loop_entry):
    assert sorted(n for n, _, _ in raw) == list(range(1, 64)), "raw bytes 1..63, each once"
    assert len(status) == status_count, f"{len(status)} status bytes, want {status_count}"
    assert status[closed_loop_entry - 1][1][7].lower().startswith("closed loop")
    assert len(labels) == 25
    lines = []
    for n, name, description in raw:
        check_text(name, RAW_NAME_MAX, f"byte {n} name")
        check_text(description, RAW_DESCRIPTION_MAX, f"byte {n} description")
        lines.append(f"{n},{quote(name)},{quote(description)}")
    for byte, bits in status:
        assert len(bits) == 8, f"status byte {byte}"
        for bit, name in enumerate(bits):
            check_text(name, BIT_NAME_MAX, f"byte {byte} bit {bit}")
        lines.append(",".join([str(byte)] + [quote(b) for b in bits]))
    for value, (label, picture) in enumerate(labels, start=64):
        check_text(label, 40, f"value {value} label")
        lines.append(f"{quote(label)},{quote(picture)}")
    return lines


def main():
    root = Path(__file__).resolve().parents[2]
    for file_name, raw, status, labels, count, closed_loop, source in FORMS:
        lines = form_lines(raw, status, labels, count, closed_loop)
        # Text after the last entry is not read; it says where the names come from.
        lines += ["", f"Names from {source}."]
        (root / "forms" / file_name).write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))
        print(f"wrote forms/{file_name}")


if __name__ == "__main__":
    main()
