// The helpers live in the test-support library (testing/), which every test
// links; this file stays only while some test lists still name it.
#include "testing/TestFiles.h"
