// The build folder's path to the server differs from one clone to the next, so it is compiled
// here, apart: in TestServer.cpp it would keep that unit from ever hitting the compiler cache.

const char* workloomServerPath()
{
    return WORKLOOM_SERVER_PATH;
}
