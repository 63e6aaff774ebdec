// The option parser: walks the engine's argument vector into the settings of
// a fresh engine state, derives the settings that depend on several options,
// and checks their consistency (checkpar).
#ifndef TORNEL_OPTIONS_LECCMD_H
#define TORNEL_OPTIONS_LECCMD_H

class Globals;

// Walks argv[1 .. argc-1] into the state. True when the caller is to stop
// without building anything (no options, help, or only meta options). Every
// bad element throws trn_2_103_6::ParameterError; a few options end the run
// through MessageDie.
bool leccmd(int argc, const char *const *argv, Globals *state, bool onlyMetaOptions);

// The help: without a selector the banner and the general usage text; else
// the blocks of the selector's section ("-h" and a letter, "html" after it
// for the hypertext form). The program name is the path after its last '/'.
void usage(const char *programPath, const char *selector);

// The pre-pass before the catalogue is loaded: "-quiet" and "-logfile".
void leccmd_initverb(int argc, const char *const *argv);

// The argument of "-D" (letter 'D') or "-transenv" ('e'): a number or a
// break-point file applied to the transformation functions.
void fileornumber(const char *text, char letter, Globals *state);

// The canonical name of the window kind a name selects; "window:unknown"
// for a name that selects none.
const char *checkWindowName(const char *name);

// Completes and checks the settings once the walk is done.
void checkpar(Globals *state);

const char *version_leccmd();

#endif
