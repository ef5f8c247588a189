/*
 * Each constructor passes its message to Exception and keeps beside it either the HTTP status or
 * the Fault's code, actor and detail.
 */
#include "service/soap_errors.h"

ESOAPHTTPException::ESOAPHTTPException(QString message, int statusCode)
    : Exception(std::move(message))
    , m_statusCode(statusCode) {}

ERemotableException::ERemotableException(QString faultString, QString faultCode, QString faultActor,
                                         QString detailXml)
    : Exception(std::move(faultString))
    , m_faultCode(std::move(faultCode))
    , m_faultActor(std::move(faultActor))
    , m_detail(std::move(detailXml)) {}
