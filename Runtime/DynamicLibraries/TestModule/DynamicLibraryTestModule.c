/* A tiny shared library that the dynamic-library tests load: two symbols with known answers. */

int ZanthTestModuleAnswer(void)
{
    return 42;
}

int ZanthTestModuleTwice(int value)
{
    return value * 2;
}
