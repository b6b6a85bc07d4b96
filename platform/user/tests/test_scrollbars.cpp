#include "user_test.h"
