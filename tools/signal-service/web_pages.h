#pragma once

#include <string>

// The small pages the program's links and its endpoint warm-up lead to.
std::string startPage();        // "/": about the service, topping up
std::string subscriptionPage(); // "/stat.php": subscribing an account
std::string endpointPage();     // GET of the SOAP endpoint
