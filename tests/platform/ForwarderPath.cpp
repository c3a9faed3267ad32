// The build folder's path to the forwarder differs from one clone to the next, so it is
// compiled here, apart from the tests, which then hit the compiler cache in any clone.

const char* signinForwarderPath()
{
    return SIGNIN_FORWARDER_PATH;
}
