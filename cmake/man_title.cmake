# A man page's title as its file is named: help2man titles every page after
# the program, korvalin-sim, and a subcommand's page is korvalin-sim-sweep.
#   cmake -DPAGE=FILE.1 -DTITLE=KORVALIN-SIM-SWEEP -P man_title.cmake
file(READ ${PAGE} text)
string(REGEX REPLACE "\n\\.TH [^ ]+ " "\n.TH ${TITLE} " text "${text}")
file(WRITE ${PAGE} "${text}")
